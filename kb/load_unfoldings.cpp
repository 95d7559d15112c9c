// What each concept unfolds to, as far as clashes go: the language bits of its
// description joined with those of every concept it names, transitively. The
// names form a graph that may have cycles, so the bits are gathered per
// strongly connected component (iterative Tarjan), each component taking the
// bits of the components it names.
#include "containers/alloc.h"
#include "containers/vector.h"
#include "kb/load.h"
#include "kb/walk.h"

namespace {

using HandleVec = mvr::Vector<MvrEntityPtrVector>;

constexpr uint32_t kUnvisited = 0xFFFFFFFFu;

MvrEntityPtr address_key(const void *p) { return static_cast<MvrEntityPtr>(reinterpret_cast<uintptr_t>(p)); }

// One record per distinct entry, and the named entries of each as a
// compressed list (edges[first[v] .. first[v + 1])).
struct Graph {
  uint32_t n = 0;
  MvrConceptEntry **entry = nullptr;
  uint32_t *first = nullptr;
  MvrEntityPtrVector edges{0, 0, nullptr};  // entry indexes stored as handles
  MvrEntityTable *index_of = nullptr;       // entry address -> index + 1

  ~Graph() {
    mvr::mem_free(entry);
    mvr::mem_free(first);
    if (edges.capacity) mvr::mem_free(edges.storage);
    uhash_free_MvrEntityTable(index_of);
  }

  uint32_t lookup(const MvrConceptEntry *e) const {
    auto v = reinterpret_cast<uintptr_t>(uhmap_get_MvrEntityTable(index_of, address_key(e), nullptr));
    return v ? static_cast<uint32_t>(v - 1) : kUnvisited;
  }

  // Appends the indexes of the entries named at any depth of d.
  bool add_edges(const MvrKb *kb, const MvrSemDesc *d) {
    if (const MvrEntityPtrVector *atoms = mvr_sem_desc_get_atoms(d))
      for (uint32_t i = 0; i < atoms->count; ++i)
        if (const MvrConceptEntry *named = mvr_kb_find_concept(kb, atoms->storage[i]))
          if (HandleVec::push(&edges, lookup(named))) return false;
    if (const MvrUniversalRoleVector *uvs = mvr_sem_desc_get_uvs(d))
      for (uint32_t i = 0; i < uvs->count; ++i)
        if (uvs->storage[i].filler && !add_edges(kb, uvs->storage[i].filler)) return false;
    return true;
  }

  bool build(const MvrKb *kb) {
    const MvrEntityTable *concepts = kb->concepts;
    index_of = uhmap_alloc_MvrEntityTable();
    entry = static_cast<MvrConceptEntry **>(mvr::mem_alloc(sizeof(MvrConceptEntry *) * (concepts->count + 1)));
    first = static_cast<uint32_t *>(mvr::mem_alloc(sizeof(uint32_t) * (concepts->count + 1)));
    if (!index_of || !entry || !first || uhash_resize_MvrEntityTable(index_of, concepts->count) < 0) return false;
    bool ok = true;
    mvr::walk_map(concepts, [&](MvrEntityPtr, void *value) {
      auto *e = static_cast<MvrConceptEntry *>(value);
      if (!e || lookup(e) != kUnvisited) return true;
      auto tag = reinterpret_cast<void *>(static_cast<uintptr_t>(n) + 1);
      if (uhmap_set_MvrEntityTable(index_of, address_key(e), tag, nullptr) < 0) return ok = false;
      entry[n++] = e;
      return true;
    });
    for (uint32_t v = 0; ok && v < n; ++v) {
      first[v] = edges.count;
      ok = add_edges(kb, entry[v]->description);
    }
    first[n] = edges.count;
    return ok;
  }
};

// Tarjan's components over the graph, without recursion. bits[v] collects the
// own bits of v and of the finished components v names; a component's root
// gives the union of its members' bits to all of them.
bool gather(const Graph &g, uint8_t *bits) {
  const uint32_t n = g.n;
  auto *number = static_cast<uint32_t *>(mvr::mem_alloc(sizeof(uint32_t) * n * 4 + 1));
  if (!number) return false;
  uint32_t *low = number + n, *next_edge = low + n, *on_stack = next_edge + n;
  for (uint32_t v = 0; v < n; ++v) number[v] = kUnvisited;
  MvrEntityPtrVector call{0, 0, nullptr}, members{0, 0, nullptr};
  uint32_t counter = 0;
  bool ok = true;
  auto enter = [&](uint32_t v) {
    number[v] = low[v] = counter++;
    next_edge[v] = g.first[v];
    on_stack[v] = 1;
    return HandleVec::push(&call, v) == 0 && HandleVec::push(&members, v) == 0;
  };
  for (uint32_t root = 0; ok && root < n; ++root) {
    if (number[root] != kUnvisited) continue;
    ok = enter(root);
    while (ok && call.count) {
      auto v = static_cast<uint32_t>(call.storage[call.count - 1]);
      if (next_edge[v] < g.first[v + 1]) {
        auto w = static_cast<uint32_t>(g.edges.storage[next_edge[v]++]);
        if (number[w] == kUnvisited) {
          ok = enter(w);
        } else if (on_stack[w]) {
          if (number[w] < low[v]) low[v] = number[w];
        } else {
          bits[v] |= bits[w];  // a finished component
        }
        continue;
      }
      HandleVec::pop(&call);
      if (low[v] == number[v]) {
        // v roots a component: its members are v and everything above v on
        // the member stack.
        uint32_t start = members.count;
        while (members.storage[start - 1] != v) --start;
        --start;
        uint8_t joined = 0;
        for (uint32_t i = start; i < members.count; ++i) joined |= bits[members.storage[i]];
        for (uint32_t i = start; i < members.count; ++i) {
          bits[members.storage[i]] = joined;
          on_stack[members.storage[i]] = 0;
        }
        members.count = start;
      }
      if (call.count) {
        auto parent = static_cast<uint32_t>(call.storage[call.count - 1]);
        if (low[v] < low[parent]) low[parent] = low[v];
        bits[parent] |= bits[v];
      }
    }
  }
  if (call.capacity) mvr::mem_free(call.storage);
  if (members.capacity) mvr::mem_free(members.storage);
  mvr::mem_free(number);
  return ok;
}

}  // namespace

void mvr_kb_load_record_unfoldings(MvrKb *kb) {
  Graph g;
  if (!g.build(kb)) return;
  auto *bits = static_cast<uint8_t *>(mvr::mem_alloc(g.n + 1));
  if (!bits) return;
  const MvrEntityPtr bottom = kb->vocabulary.bottom;
  for (uint32_t v = 0; v < g.n; ++v) bits[v] = mvr_kb_language_of(g.entry[v]->description, bottom);
  if (gather(g, bits)) {
    // Unfolding conjoins top's normal form into every description.
    uint8_t everywhere = 0;
    if (kb->flags & mvr::kKbTopDescription)
      if (const MvrConceptEntry *top = mvr_kb_find_concept(kb, kb->vocabulary.top)) {
        uint32_t t = g.lookup(top);
        if (t != kUnvisited) everywhere = bits[t];
      }
    for (uint32_t v = 0; v < g.n; ++v) g.entry[v]->unfolds_to = bits[v] | everywhere;
  }
  mvr::mem_free(bits);
}
