/* A small computer marketplace, from terminology to covering.
 *
 * The host names its concepts, roles and offers with its own handles (the
 * enum below) and gives the terminology and the offers to the engine through
 * an axiom provider. It then prints the taxonomy and, for one request, the
 * offers ranked by compatibility and abduction penalty, what each lacks, what
 * the request must give up for the incompatible ones (contraction), the bonus
 * of the best offer, and a set of offers that together cover the request. A
 * string provider turns handles into names for printing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "marvolt.h"

enum {
  TOP = 1, BOTTOM,
  /* the catalogue: primitive concepts, each below its told subsumer */
  PRODUCT, COMPUTER, LAPTOP, DESKTOP, TABLET, ACCESSORY, PORT_REPLICATOR, SERVICE, CARE_PACK,
  PART, STORAGE, SSD, NVME_SSD, HDD, DISPLAY, OLED_DISPLAY, IPS_DISPLAY,
  WARRANTY, BASIC_WARRANTY, EXTENDED_WARRANTY, CONDITION, NEW, REFURBISHED, USED,
  /* defined concepts, equivalent to their descriptions */
  ULTRABOOK, GAMING_LAPTOP, WELL_CONNECTED, FULLY_COVERED,
  LAST_CONCEPT = FULLY_COVERED,
  /* roles */
  HAS_PORT, HAS_FAN, HAS_STORAGE, HAS_DISPLAY, HAS_WARRANTY,
  /* offers */
  FEATHER_BOOK, DRAGON_RIG, WORKHORSE, BUDGET_BOOK, OFFICE_TOWER, STUDENT_SLATE, USB_HUB, CARE_PLUS,
  FIRST_OFFER = FEATHER_BOOK, LAST_OFFER = CARE_PLUS,
};

static const char *const NAMES[] = {
    [TOP] = "Thing", [BOTTOM] = "Nothing", [PRODUCT] = "Product", [COMPUTER] = "Computer",
    [LAPTOP] = "Laptop", [DESKTOP] = "Desktop", [TABLET] = "Tablet", [ACCESSORY] = "Accessory",
    [PORT_REPLICATOR] = "PortReplicator", [SERVICE] = "Service", [CARE_PACK] = "CarePack", [PART] = "Part",
    [STORAGE] = "Storage", [SSD] = "Ssd", [NVME_SSD] = "NvmeSsd", [HDD] = "Hdd", [DISPLAY] = "Display",
    [OLED_DISPLAY] = "OledDisplay", [IPS_DISPLAY] = "IpsDisplay", [WARRANTY] = "Warranty",
    [BASIC_WARRANTY] = "BasicWarranty", [EXTENDED_WARRANTY] = "ExtendedWarranty", [CONDITION] = "Condition",
    [NEW] = "New", [REFURBISHED] = "Refurbished", [USED] = "Used", [ULTRABOOK] = "Ultrabook",
    [GAMING_LAPTOP] = "GamingLaptop", [WELL_CONNECTED] = "WellConnected", [FULLY_COVERED] = "FullyCovered",
    [HAS_PORT] = "hasPort", [HAS_FAN] = "hasFan", [HAS_STORAGE] = "hasStorage", [HAS_DISPLAY] = "hasDisplay",
    [HAS_WARRANTY] = "hasWarranty", [FEATHER_BOOK] = "featherBook", [DRAGON_RIG] = "dragonRig",
    [WORKHORSE] = "workhorse", [BUDGET_BOOK] = "budgetBook", [OFFICE_TOWER] = "officeTower",
    [STUDENT_SLATE] = "studentSlate", [USB_HUB] = "usbHub", [CARE_PLUS] = "carePlus",
};

/* Each primitive concept's told subsumer (also an atom of its description). */
static const MvrEntityPtr PARENT[LAST_CONCEPT + 1] = {
    [COMPUTER] = PRODUCT, [LAPTOP] = COMPUTER, [DESKTOP] = COMPUTER, [TABLET] = COMPUTER,
    [ACCESSORY] = PRODUCT, [PORT_REPLICATOR] = ACCESSORY, [SERVICE] = PRODUCT, [CARE_PACK] = SERVICE,
    [STORAGE] = PART, [SSD] = STORAGE, [NVME_SSD] = SSD, [HDD] = STORAGE, [DISPLAY] = PART,
    [OLED_DISPLAY] = DISPLAY, [IPS_DISPLAY] = DISPLAY, [BASIC_WARRANTY] = WARRANTY,
    [EXTENDED_WARRANTY] = WARRANTY, [NEW] = CONDITION, [REFURBISHED] = CONDITION, [USED] = CONDITION,
};

/* ---- building descriptions ---- */

static MvrSemDesc *atoms(MvrEntityPtr a, MvrEntityPtr b, MvrEntityPtr c) {
  MvrSemDesc *d = mvr_sem_desc_alloc();
  MvrEntityPtr all[3] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    if (all[i]) mvr_sem_desc_add_atom(d, all[i]);
  return d;
}

/* Adds "role only filler" and releases the filler (d keeps its own copy). */
static void only(MvrSemDesc *d, MvrEntityPtr role, MvrSemDesc *filler) {
  mvr_sem_desc_add_uv(d, role, filler);
  mvr_sem_desc_free(filler);
}

/* ---- the axiom provider ---- */

static MvrVocabulary vocabulary(void *context) {
  (void)context;
  return (MvrVocabulary){TOP, BOTTOM};
}

static MvrEntityPtrVector *range(MvrEntityPtr first, MvrEntityPtr last) {
  MvrEntityPtrVector *v = vector_alloc_MvrEntityPtr();
  for (MvrEntityPtr h = first; v && h <= last; ++h) vector_push_MvrEntityPtr(v, h);
  return v;
}

static MvrEntityPtrVector *concepts(void *context) {
  (void)context;
  return range(PRODUCT, LAST_CONCEPT);
}

static MvrSemDesc *concept_description(void *context, MvrEntityPtr c, MvrSubsumers *subsumers) {
  (void)context;
  MvrSemDesc *d = mvr_sem_desc_alloc();
  if (c <= LAST_CONCEPT && PARENT[c]) {
    mvr_subsumers_add_told(subsumers, PARENT[c]);
    mvr_sem_desc_add_atom(d, PARENT[c]);
  }
  switch (c) {
    case LAPTOP: /* one display, some storage */
      mvr_sem_desc_add_gt(d, HAS_DISPLAY, 1);
      mvr_sem_desc_add_lt(d, HAS_DISPLAY, 1);
      mvr_sem_desc_add_gt(d, HAS_STORAGE, 1);
      break;
    case DESKTOP: mvr_sem_desc_add_gt(d, HAS_FAN, 1); break;
    case TABLET: /* fanless, a single port */
      mvr_sem_desc_add_lt(d, HAS_FAN, 0);
      mvr_sem_desc_add_lt(d, HAS_PORT, 1);
      mvr_sem_desc_add_gt(d, HAS_DISPLAY, 1);
      break;
    case HDD: mvr_sem_desc_add_neg(d, SSD); break;
    case IPS_DISPLAY: mvr_sem_desc_add_neg(d, OLED_DISPLAY); break;
    case EXTENDED_WARRANTY: mvr_sem_desc_add_neg(d, BASIC_WARRANTY); break;
    case REFURBISHED: mvr_sem_desc_add_neg(d, NEW); break;
    case USED: mvr_sem_desc_add_neg(d, NEW), mvr_sem_desc_add_neg(d, REFURBISHED); break;
    case ULTRABOOK: /* a fanless laptop with solid-state storage only */
      mvr_subsumers_mark_equivalence_with_expression(subsumers);
      mvr_sem_desc_add_atom(d, LAPTOP);
      mvr_sem_desc_add_lt(d, HAS_FAN, 0);
      only(d, HAS_STORAGE, atoms(SSD, 0, 0));
      break;
    case GAMING_LAPTOP: /* a laptop with two fans and fast storage */
      mvr_subsumers_mark_equivalence_with_expression(subsumers);
      mvr_sem_desc_add_atom(d, LAPTOP);
      mvr_sem_desc_add_gt(d, HAS_FAN, 2);
      only(d, HAS_STORAGE, atoms(NVME_SSD, 0, 0));
      break;
    case WELL_CONNECTED: /* at least three ports */
      mvr_subsumers_mark_equivalence_with_expression(subsumers);
      mvr_sem_desc_add_gt(d, HAS_PORT, 3);
      break;
    case FULLY_COVERED: /* under an extended warranty */
      mvr_subsumers_mark_equivalence_with_expression(subsumers);
      mvr_sem_desc_add_gt(d, HAS_WARRANTY, 1);
      only(d, HAS_WARRANTY, atoms(EXTENDED_WARRANTY, 0, 0));
      break;
  }
  return d;
}

static MvrEntityPtrVector *offers(void *context) {
  (void)context;
  return range(FIRST_OFFER, LAST_OFFER);
}

static MvrSemDesc *offer_description(void *context, MvrEntityPtr offer) {
  (void)context;
  MvrSemDesc *d = mvr_sem_desc_alloc();
  switch (offer) {
    case FEATHER_BOOK:
      mvr_sem_desc_add_atom(d, ULTRABOOK), mvr_sem_desc_add_atom(d, NEW);
      mvr_sem_desc_add_gt(d, HAS_PORT, 2);
      only(d, HAS_STORAGE, atoms(NVME_SSD, 0, 0));
      only(d, HAS_DISPLAY, atoms(OLED_DISPLAY, 0, 0));
      break;
    case DRAGON_RIG:
      mvr_sem_desc_add_atom(d, GAMING_LAPTOP), mvr_sem_desc_add_atom(d, NEW);
      mvr_sem_desc_add_atom(d, WELL_CONNECTED), mvr_sem_desc_add_atom(d, FULLY_COVERED);
      only(d, HAS_DISPLAY, atoms(IPS_DISPLAY, 0, 0));
      break;
    case WORKHORSE:
      mvr_sem_desc_add_atom(d, LAPTOP), mvr_sem_desc_add_atom(d, REFURBISHED);
      mvr_sem_desc_add_atom(d, FULLY_COVERED);
      mvr_sem_desc_add_gt(d, HAS_PORT, 4);
      only(d, HAS_STORAGE, atoms(SSD, 0, 0));
      only(d, HAS_DISPLAY, atoms(OLED_DISPLAY, 0, 0));
      break;
    case BUDGET_BOOK:
      mvr_sem_desc_add_atom(d, LAPTOP), mvr_sem_desc_add_atom(d, NEW), mvr_sem_desc_add_atom(d, WELL_CONNECTED);
      only(d, HAS_STORAGE, atoms(HDD, 0, 0));
      only(d, HAS_DISPLAY, atoms(IPS_DISPLAY, 0, 0));
      break;
    case OFFICE_TOWER:
      mvr_sem_desc_add_atom(d, DESKTOP), mvr_sem_desc_add_atom(d, REFURBISHED);
      mvr_sem_desc_add_gt(d, HAS_PORT, 8);
      mvr_sem_desc_add_gt(d, HAS_STORAGE, 2);
      only(d, HAS_STORAGE, atoms(HDD, 0, 0));
      break;
    case STUDENT_SLATE:
      mvr_sem_desc_add_atom(d, TABLET), mvr_sem_desc_add_atom(d, USED);
      only(d, HAS_DISPLAY, atoms(OLED_DISPLAY, 0, 0));
      break;
    case USB_HUB:
      mvr_sem_desc_add_atom(d, PORT_REPLICATOR), mvr_sem_desc_add_atom(d, NEW);
      mvr_sem_desc_add_gt(d, HAS_PORT, 6);
      break;
    case CARE_PLUS:
      mvr_sem_desc_add_atom(d, CARE_PACK), mvr_sem_desc_add_atom(d, FULLY_COVERED);
      break;
  }
  return d;
}

/* ---- printing with names ---- */

static const char *name_of(void *context, MvrEntityPtr h, bool *owned, uint64_t *length) {
  (void)context;
  const char *name = h < sizeof NAMES / sizeof *NAMES ? NAMES[h] : NULL;
  if (name && owned) *owned = false;
  if (name && length) *length = strlen(name);
  return name;
}

static MvrStringProvider *names;

static void print_name(MvrEntityPtr h) {
  bool owned = false;
  const char *text = mvr_string_provider_get_short_string(names, h, &owned, NULL);
  fputs(text ? text : "?", stdout);
  if (owned) free((void *)text);
}

/* A description in Manchester syntax: "A and not B and (R min 2) and (S only C)". */
static void print_desc(const MvrSemDesc *d) {
  const MvrEntityPtrVector *as = mvr_sem_desc_get_atoms(d), *ns = mvr_sem_desc_get_negs(d);
  const MvrCardinalityRoleVector *gs = mvr_sem_desc_get_gts(d), *ls = mvr_sem_desc_get_lts(d);
  const MvrUniversalRoleVector *us = mvr_sem_desc_get_uvs(d);
  const char *sep = "";
  if (mvr_sem_desc_is_empty(d)) fputs("nothing", stdout);
  for (uint32_t i = 0; as && i < as->count; ++i, sep = " and ") fputs(sep, stdout), print_name(as->storage[i]);
  for (uint32_t i = 0; ns && i < ns->count; ++i, sep = " and ") printf("%snot ", sep), print_name(ns->storage[i]);
  for (uint32_t i = 0; gs && i < gs->count; ++i, sep = " and ")
    printf("%s(", sep), print_name(gs->storage[i].role), printf(" min %u)", gs->storage[i].cardinality);
  for (uint32_t i = 0; ls && i < ls->count; ++i, sep = " and ")
    printf("%s(", sep), print_name(ls->storage[i].role), printf(" max %u)", ls->storage[i].cardinality);
  for (uint32_t i = 0; us && i < us->count; ++i, sep = " and ") {
    printf("%s(", sep), print_name(us->storage[i].role), fputs(" only ", stdout);
    print_desc(us->storage[i].filler), fputs(")", stdout);
  }
}

/* Prints a description in terms of the terminology's names, then frees it. */
static void print_folded(MvrKb *kb, MvrSemDesc *d) {
  mvr_kb_sem_desc_fold(kb, d);
  print_desc(d);
  mvr_sem_desc_free(d);
}

/* The taxonomy below `c`, one concept a line, children in name order. */
typedef struct {
  MvrEntityPtr children[LAST_CONCEPT];
  int count;
} Children;

static bool collect_child(void *context, MvrEntityPtr child) {
  Children *c = context;
  if (child != BOTTOM && c->count < LAST_CONCEPT) c->children[c->count++] = child;
  return true;
}

static int by_name(const void *a, const void *b) {
  return strcmp(NAMES[*(const MvrEntityPtr *)a], NAMES[*(const MvrEntityPtr *)b]);
}

static void print_taxonomy(MvrReasoner *reasoner, MvrEntityPtr c, int depth) {
  Children below = {.count = 0};
  MvrEntityIterator iterator = {&below, collect_child};
  mvr_reasoner_iterate_subsumed(reasoner, c, false, &iterator);
  qsort(below.children, (size_t)below.count, sizeof *below.children, by_name);
  for (int i = 0; i < below.count; ++i) {
    printf("%*s", 2 * depth, ""), print_name(below.children[i]), putchar('\n');
    print_taxonomy(reasoner, below.children[i], depth + 1);
  }
}

/* ---- ranking ---- */

typedef struct {
  MvrEntityPtr offer;
  bool compatible;
  MvrSemDesc *give_up, *lacks; /* contraction (incompatible offers only) and abduction */
  double given_up, missing;    /* and their penalties */
} Rank;

/* What the request gives up for the offer (when they clash) and what the
 * offer then lacks of the rest. */
static Rank rank(MvrReasoner *reasoner, MvrEntityPtr offer, const MvrSemDesc *request) {
  const MvrSemDesc *supply = mvr_kb_normalized_individual(mvr_reasoner_get_kb(reasoner), offer);
  Rank r = {offer, mvr_sem_desc_is_compatible(supply, request, BOTTOM), NULL, NULL, 0.0, 0.0};
  MvrContractionResult c = {NULL, NULL, 0.0};
  if (!r.compatible) c = mvr_sem_desc_contract(supply, request, reasoner);
  MvrAbductionResult a = mvr_sem_desc_abduce(supply, c.keep ? c.keep : request);
  mvr_sem_desc_free(c.keep);
  r.give_up = c.give_up, r.given_up = c.penalty;
  r.lacks = a.hypothesis, r.missing = a.penalty;
  return r;
}

/* Compatible offers first by what they lack; then the others by what the
 * request gives up, and by what they lack of the rest. */
static int by_rank(const void *a, const void *b) {
  const Rank *x = a, *y = b;
  if (x->compatible != y->compatible) return x->compatible ? -1 : 1;
  if (x->given_up != y->given_up) return x->given_up < y->given_up ? -1 : 1;
  if (x->missing != y->missing) return x->missing < y->missing ? -1 : 1;
  return x->offer < y->offer ? -1 : x->offer > y->offer;
}

int main(void) {
  MvrAxiomProvider *provider =
      mvr_axiom_provider_alloc(NULL, vocabulary, concepts, concept_description, offers, offer_description, NULL);
  MvrReasoner *reasoner = provider ? mvr_reasoner_alloc(provider) : NULL;
  mvr_axiom_provider_free(provider); /* no longer needed once the reasoner is built */
  names = mvr_string_provider_alloc(NULL, name_of, name_of, NULL);
  if (!reasoner || !names) return 1;
  MvrKb *kb = mvr_reasoner_get_kb(reasoner);

  printf("Taxonomy (%u concepts, %s):\n", mvr_kb_get_tbox_size(kb),
         mvr_reasoner_is_coherent(reasoner) ? "coherent" : "incoherent");
  print_taxonomy(reasoner, TOP, 1);

  /* The request: a new, well-connected laptop with solid-state storage, an
   * OLED display and an extended warranty. */
  MvrSemDesc *request = atoms(LAPTOP, NEW, WELL_CONNECTED);
  mvr_sem_desc_add_atom(request, FULLY_COVERED);
  only(request, HAS_STORAGE, atoms(SSD, 0, 0));
  only(request, HAS_DISPLAY, atoms(OLED_DISPLAY, 0, 0));
  mvr_kb_sem_desc_normalize(kb, request);
  printf("\nRequest: "), print_folded(kb, mvr_sem_desc_copy(request));
  printf("\n\nOffers, best first:\n");

  enum { N = LAST_OFFER - FIRST_OFFER + 1 };
  Rank ranks[N];
  for (int i = 0; i < N; ++i) ranks[i] = rank(reasoner, FIRST_OFFER + (MvrEntityPtr)i, request);
  qsort(ranks, N, sizeof *ranks, by_rank);
  for (int i = 0; i < N; ++i) {
    printf("%2d. ", i + 1), print_name(ranks[i].offer);
    printf("  %s\n", ranks[i].compatible ? "compatible" : "incompatible");
    if (ranks[i].give_up)
      printf("    give up:  "), print_folded(kb, ranks[i].give_up), printf("  (penalty %.3g)\n", ranks[i].given_up);
    printf("    lacks:    "), print_folded(kb, ranks[i].lacks), printf("  (penalty %.3g)\n", ranks[i].missing);
  }

  MvrAbductionResult bonus = mvr_sem_desc_bonus(mvr_kb_normalized_individual(kb, ranks[0].offer), request, reasoner);
  printf("\nBonus of "), print_name(ranks[0].offer), printf(": ");
  print_folded(kb, bonus.hypothesis), printf("  (penalty %.3g)\n", bonus.penalty);

  MvrCoverResult cover = mvr_sem_desc_cover(request, kb);
  printf("\nCovered together by:");
  for (MvrEntityPtr offer = FIRST_OFFER; offer <= LAST_OFFER; ++offer)
    if (cover.selected && uhash_get_MvrEntityTable(cover.selected, offer) != MVR_NOT_FOUND)
      putchar(' '), print_name(offer);
  printf("\nUncovered: "), print_folded(kb, cover.uncovered), putchar('\n');

  uhash_free_MvrEntityTable(cover.selected);
  mvr_sem_desc_free(request);
  mvr_string_provider_free(names);
  mvr_reasoner_free(reasoner);
  return 0;
}
