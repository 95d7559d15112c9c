// Loading a knowledge base from an axiom provider. Not exported: the
// reasoner's constructor builds its knowledge base with these.
//
// The terminology is pulled depth-first (told subsumers before named
// equivalences), each concept's description asked once. Loading records told
// facts in the subsumption cache, computes the post-order in which
// classification visits the concepts, flags concepts on told cycles, sets the
// language flags, brings the top concept to normal form and merges concepts
// told equivalent into one shared entry.
#pragma once

#include "kb/kb.h"
#include "marvolt.h"
#include "kb/subsumption_cache.h"

struct MvrKbLoadContext {
  // Each loaded concept once, in the order in which its loading completed.
  // The reasoner takes it over (and clears the field).
  MvrEntityPtrVector *order;
  // Concepts whose loading completed, or that were met again while their own
  // loading was under way.
  MvrEntityTable *loaded;
  // Told facts recorded while loading; the reasoner takes it over.
  MvrSubsumptionCache *cache;
};

// Fills the context with an empty order, an empty set and an empty cache.
// False when memory runs out; the context then holds nothing.
bool mvr_kb_load_context_init(MvrKbLoadContext *context);
// Frees whatever the context still holds and clears its fields.
void mvr_kb_load_context_destroy(MvrKbLoadContext *context);

// The terminology, then the provider's individuals with type 1.
void mvr_kb_load(MvrKb *kb, const MvrAxiomProvider *provider, MvrKbLoadContext *context);
// Loads the top concept, the bottom concept and every listed concept, then
// post-processes top and bottom and merges named equivalences.
void mvr_kb_load_terminology(MvrKb *kb, const MvrAxiomProvider *provider, MvrKbLoadContext *context);
// Loads one concept with its told subsumers and named equivalences, and
// returns its entry (NULL only when memory ran out). A concept that already
// has an entry is only revisited.
MvrConceptEntry *mvr_kb_load_concept(MvrKb *kb, MvrEntityPtr concept_ptr, const MvrAxiomProvider *provider,
                                     MvrKbLoadContext *context);

// The steps that follow the loading of every concept (kb/load_post.cpp).
// A member of a group of named equivalents without a definition names every
// member in its description (the shared description, once merged, names them
// all): each member's normal form holds its own name, and the members are one
// concept, so the form must not depend on which member is asked first. Runs
// before top's description is normalized, which may expand a member. Groups
// with top or bottom are left alone: top's form names nothing and bottom's is
// bottom.
void mvr_kb_load_name_groups(MvrKb *kb);
void mvr_kb_load_post_process_top(MvrKb *kb);
void mvr_kb_load_post_process_bottom(MvrKb *kb);
void mvr_kb_load_merge_equivalences(MvrKb *kb, MvrKbLoadContext *context);
// Records in every entry the language bits of everything it unfolds to: its
// own description's and, transitively, those of every concept named in it at
// any depth (and top's when unfolding conjoins top everywhere). When memory
// runs out the entries keep all bits, which only costs satisfiability tests.
void mvr_kb_load_record_unfoldings(MvrKb *kb);
