// The passes that shape an OpenFlight tree after reading: piece merging, the second merge pass,
// SpeedTree reduction, vertex welding, bounds and text tags.
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "memmac/mem.h"
#include "ob/obinternal.h"

namespace {

// The tree in which merged records are looked up to be unlinked.
OBJECT* scope = nullptr;
// Raised by fltMergeTree for the length of its walk; while it is set, fltMergeRecords refuses
// records with flags2 bit 0x200.
bool secondPass = false;

bool visibleGeometry(const OBJECT* r) { return obIsGeometry(r) && (r->flags & OBJECT_VISIBLE); }

bool nameHas(const OBJECT* r, const char* word)
{
  char name[33];
  obCopyName(name, sizeof name, r->name);
  return strstr(name, word) != nullptr;
}

// Tells whether r starts a merge unit of its own. Text makes it one, except text with "matfx" and
// no "base": a node tagged "matfx" stays an ordinary member, while "matfx base" is a root.
bool mergeRoot(const OBJECT* r)
{
  uint32_t kind = r->flags & OBJECT_NOTOBJECT;
  if (kind == OBJECT_LOD || kind == OBJECT_DOF) return true;
  for (const char* w : {"left wing", "right wing", "both", "extern"})
    if (nameHas(r, w)) return true;
  return r->text && !(obTextHas(r->text, "matfx") && !obTextHas(r->text, "base"));
}

bool takesPart(const OBJECT* r)
{
  for (const char* w : {"vcpit", "lodc", "fx", "origin1", "origin2", "flagtable", "lodloadout", "decal"})
    if (nameHas(r, w)) return false;
  return !obTextHas(r->text, "speedtree") && !obTextHas(r->text, "seperate");
}

// collect descends only through such nodes, so a nested root keeps its pieces apart from those of
// the root above it.
bool plain(const OBJECT* r) { return !mergeRoot(r) && takesPart(r); }

// Replaces every link to r inside the tree below `top` by what follows r.
bool unlinkFrom(OBJECT* top, OBJECT* r)
{
  bool found = false;
  for (OBJECT* s = top; s && !found; s = s->sibling) {
    // Three kinds of link can lead to r: the lodNext of a chain neighbour, a child link or a
    // sibling link. Nothing below `top` leads back to `top`, so asking to unlink it returns false.
    for (OBJECT* l = s; l && !found; l = l->lodNext) {
      if (l->lodNext == r) {
        l->lodNext = r->lodNext;
        found = true;
      }
      OBJECT** links[2] = {&l->child, &l->sibling};
      for (OBJECT** link : links) {
        if (*link != r || found) continue;
        // When r heads a chain, the next record of the chain takes over its place among the
        // siblings, and the rest of the chain stays reachable.
        if (OBJECT* heir = r->lodNext) {
          heir->flags &= ~OBJECT_ATTACHED;
          heir->sibling = r->sibling;
          *link = heir;
        } else {
          *link = r->sibling;
        }
        found = true;
      }
      if (!found && l->child) found = unlinkFrom(l->child, r);
    }
  }
  return found;
}

// Visits siblings, their chains and the children of both. The last line handles s->child, hence
// the test l != s, which keeps that subtree from being visited twice. fn must not free the record,
// because its links are read after the call.
template <class F> void forAll(OBJECT* r, F fn)
{
  for (OBJECT* s = r; s; s = s->sibling) {
    for (OBJECT* l = s; l; l = l->lodNext) {
      fn(l);
      if (l != s && l->child) forAll(l->child, fn);
    }
    if (s->child) forAll(s->child, fn);
  }
}

// A nested merge root is listed itself but its children are not; mergeBelow gives them a turn of
// their own later.
void collect(OBJECT* first, std::vector<OBJECT*>& out)
{
  for (OBJECT* s = first; s; s = s->sibling) {
    for (OBJECT* l = s; l; l = l->lodNext) out.push_back(l);
    if (plain(s) && s->child) collect(s->child, out);
  }
}

void mergeBelow(OBJECT* node)
{
  for (OBJECT* s = node; s; s = s->sibling) {
    if (mergeRoot(s) && takesPart(s) && s->child) {
      std::vector<OBJECT*> list;
      collect(s->child, list);
      // The list keeps the addresses of records already freed, so `gone` must be asked before
      // plain() or visibleGeometry() reads a record.
      std::set<OBJECT*> gone;
      scope = s;
      for (OBJECT* p : list) {
        if (gone.count(p) || !plain(p) || !visibleGeometry(p)) continue;
        for (OBJECT* r : list) {
          if (r == p || gone.count(r) || !plain(r) || !visibleGeometry(r)) continue;
          if (fltMergeRecords(p, r)) gone.insert(r);
        }
      }
    }
    if (takesPart(s) && s->child) mergeBelow(s->child);
    for (OBJECT* l = s->lodNext; l; l = l->lodNext)
      if (l->child) mergeBelow(l->child);
  }
}

}  // namespace

void fltShareChainCentre(OBJECT* first)
{
  if (!first) return;
  for (OBJECT* l = first->lodNext; l; l = l->lodNext) memcpy(l->lodCentre, first->lodCentre, sizeof l->lodCentre);
}

// Folds r into q and frees r, or returns 0 with both untouched: the tests and the unlinking come
// before the first memFree. r may not have children, as only its own vertices are carried over.
// Outside the two merge passes scope is null and nothing merges.
int fltMergeRecords(OBJECT* q, OBJECT* r)
{
  if (!q || !r || q == r || r->child) return 0;
  if (q->materialId != r->materialId || q->texture != r->texture) return 0;
  if ((q->flags2 & 0x4200) != (r->flags2 & 0x4200)) return 0;
  if (!(q->flags & OBJECT_INDEXED) || !(r->flags & OBJECT_INDEXED)) return 0;
  if (secondPass && ((q->flags2 & 0x200) || (r->flags2 & 0x200))) return 0;
  if ((q->flags2 & OBJECT_POOL) || (r->flags2 & OBJECT_POOL)) return 0;
  // Three vertices per face means that none is shared. The largest result is 21845 faces with
  // 65535 vertices.
  int vertices = q->vertexCount + r->vertexCount, faces = q->faceCount + r->faceCount;
  // 16-bit indices: a merged record may not outgrow them.
  if (vertices > 0xFFFF || faces * 3 > 0xFFFF || vertices != faces * 3) return 0;
  if (!scope || !unlinkFrom(scope, r)) return 0;
  q->flags = (q->flags & ~OBJECT_TRIANGLEFAN) | OBJECT_TRIANGLELIST | OBJECT_INDEXED;
  // An Own pointer may name the same block as its partner; it is freed separately only when it
  // differs, so that no block is freed twice.
  if (q->faceNormalsOwn != q->faceNormals) memFree(q->faceNormalsOwn);
  if (q->faceDataOwn != q->faceData) memFree(q->faceDataOwn);
  memFree(q->faceNormals);
  memFree(q->faceData);
  memFree(q->indices);
  memFree(q->flatVertices);
  memFree(q->faceIndices2);
  memFree(q->verticesOwn);
  q->faceNormals = q->faceNormalsOwn = q->faceData = q->faceDataOwn = nullptr;
  q->flatVertices = q->verticesOwn = nullptr;
  q->faceIndices2 = nullptr;
  q->faceNormalsCopied = q->faceDataCopied = 0;
  // A vertex counts as 40 bytes here, while merged + q->vertexCount steps by the size of the
  // struct; the two must stay equal.
  auto* merged = static_cast<piUNIFIED_VERTEX*>(memAlloc(vertices * 40));
  if (q->vertexCount) memcpy(merged, q->vertices, size_t(q->vertexCount) * 40);
  if (r->vertexCount) memcpy(merged + q->vertexCount, r->vertices, size_t(r->vertexCount) * 40);
  memFree(q->vertices);
  q->vertices = merged;
  q->vertexCount = uint16_t(vertices);
  q->editCount = 0;
  q->faceCount = uint16_t(faces);
  // The old indices are dropped and triangles are taken in storage order: 2 faces joined with 1
  // give 9 vertices, indices 0 to 8 and 18 bytes.
  q->indices = static_cast<uint16_t*>(memAlloc(faces * 6));
  for (int i = 0; i < faces * 3; i++) q->indices[i] = uint16_t(i);
  r->lodNext = nullptr;
  r->sibling = nullptr;
  obFreeObject(r);
  return 1;
}

// Tries each piece of one chain against the others. The next link is read before the merge because
// r may be freed by it. `first` is the top of the scope and cannot be unlinked, so the caller's
// pointer to it stays valid.
void fltMergePieces(OBJECT* first)
{
  if (!first) return;
  scope = first;
  secondPass = false;
  for (OBJECT* q = first; q; q = q->lodNext)
    for (OBJECT* r = first->lodNext; r;) {
      OBJECT* next = r->lodNext;
      fltMergeRecords(q, r);
      r = next;
    }
  scope = nullptr;
}

void fltMergeTree(OBJECT* root)
{
  secondPass = true;
  mergeBelow(root);
  secondPass = false;
  scope = nullptr;
}

// Has to follow the merges: once a vertex is shared, the count is no longer three per face and
// fltMergeRecords refuses the record.
void fltWeldVertices(OBJECT* root)
{
  forAll(root, [](OBJECT* r) {
    if (!obIsGeometry(r) || !r->vertexCount || r->vertexCount % 3 || r->vertexCount != 3 * r->faceCount ||
        !r->vertices || !r->indices || (r->flags2 & OBJECT_POOL))
      return;
    std::unordered_map<std::string, uint16_t> seen;
    std::vector<piUNIFIED_VERTEX> kept;
    std::vector<uint16_t> remap(r->vertexCount);
    for (int i = 0; i < r->vertexCount; i++) {
      // The raw bytes are the key, so vertices join only when bit for bit alike; 0.0 and -0.0 stay
      // apart. A quad read as corners 0 2 1 and 0 3 2 shrinks from 6 vertices to 4, with indices 0
      // 1 2 0 3 1.
      std::string key(reinterpret_cast<const char*>(&r->vertices[i]), sizeof(piUNIFIED_VERTEX));
      auto it = seen.find(key);
      if (it == seen.end()) {
        it = seen.emplace(key, uint16_t(kept.size())).first;
        kept.push_back(r->vertices[i]);
      }
      remap[size_t(i)] = it->second;
    }
    for (int i = 0; i < 3 * r->faceCount; i++)
      r->indices[i] = r->indices[i] < r->vertexCount ? remap[r->indices[i]] : 0;
    memFree(r->vertices);
    memFree(r->verticesOwn);
    r->verticesOwn = nullptr;
    r->vertexCount = uint16_t(kept.size());
    r->editCount = 0;
    r->vertices = static_cast<piUNIFIED_VERTEX*>(memAlloc(int(kept.size() * sizeof(piUNIFIED_VERTEX))));
    memcpy(r->vertices, kept.data(), kept.size() * sizeof(piUNIFIED_VERTEX));
  });
}

static void boundsBelow(OBJECT* r)
{
  for (OBJECT* s = r; s; s = s->sibling) {
    if (obTextHas(s->text, "speedtree")) continue;
    for (OBJECT* l = s; l; l = l->lodNext) obComputeBounds(l);
    if (s->child) boundsBelow(s->child);
  }
}

void fltComputeTreeBounds(OBJECT* root) { boundsBelow(root); }

// Replaces the children without text of a flagged group by one mesh with a single vertex per
// child, placed at the child's centre. Children with text are kept and linked behind that mesh.
void fltReduceSpeedTrees(OBJECT* node)
{
  for (OBJECT* s = node; s; s = s->sibling) {
    uint32_t kind = s->flags & OBJECT_NOTOBJECT;
    if (kind != OBJECT_GROUP && kind != OBJECT_LOD) continue;
    OBJECT* c = s->child;
    if (kind == OBJECT_GROUP && (s->flags2 & 0x8000000) && c && (c->flags & OBJECT_NOTOBJECT) != OBJECT_LOD) {
      std::vector<OBJECT*> texted, plainChildren;
      int sum = 0;
      for (OBJECT* k = c; k; k = k->sibling) {
        if (k->text) texted.push_back(k);
        else {
          plainChildren.push_back(k);
          sum += k->faceCount;
        }
      }
      if (sum == 1) {
        if (!c->faceNormals) {
          c->faceNormals = static_cast<float*>(memAlloc(12));
          c->faceNormalsOwn = c->faceNormals;
        }
      } else if (sum > 1 && sum <= 0xFFFF && int(plainChildren.size()) <= sum) {
        // The mesh has room for `sum` vertices and the test above limits the number of children to
        // that, so v stays in range. Three children of 2 faces each reserve 6 and use 3.
        OBJECT* point = nullptr;
        obNewMesh(&point, c->name, sum, sum);
        point->flags = c->flags;
        point->flags2 = c->flags2;
        point->flags3 = c->flags3 | 0x4;
        point->drawMinSq = c->drawMinSq;
        point->drawMaxSq = c->drawMaxSq;
        int v = 0;
        for (OBJECT* k : plainChildren) {
          piUNIFIED_VERTEX& out = point->vertices[v];
          out.x = k->centre[0];
          out.y = k->centre[1];
          out.z = k->centre[2];
          if (k->vertices) {
            out.nx = k->vertices[0].nx;
            out.ny = k->vertices[0].ny;
            out.nz = k->vertices[0].nz;
          }
          if (k->faceNormals) memcpy(point->faceNormals + 3 * v, k->faceNormals, 12);
          v++;
          k->sibling = nullptr;
          obFreeObject(k);
        }
        point->vertexCount = point->editCount = uint16_t(v);
        OBJECT* last = point;
        for (OBJECT* k : texted) {
          last->sibling = k;
          last = k;
        }
        // The last kept child may still point at a freed one, so its link is cut.
        last->sibling = nullptr;
        obComputeBounds(point);
        s->child = point;
      }
    }
    if (s->child) fltReduceSpeedTrees(s->child);
  }
}

void fltApplyTextTags(OBJECT* node)
{
  if (!node) return;
  std::vector<OBJECT*> all;
  for (OBJECT* l = node; l; l = l->lodNext) all.push_back(l);
  if (node->child) forAll(node->child, [&](OBJECT* r) { all.push_back(r); });
  for (OBJECT* r : all) {
    const char* at = nullptr;
    // The tag must be a whole word, ended by NUL, space, tab, CR or LF; "nofiltering2" does not
    // count.
    auto firstWordIs = [&](const char* word) {
      return obFindTextPrefix(&at, r->text, word) && strncmp(at, word, strlen(word)) == 0 &&
             (at[strlen(word)] == 0 || at[strlen(word)] == '\r' || at[strlen(word)] == ' ' ||
              at[strlen(word)] == '\n' || at[strlen(word)] == '\t');
    };
    if (firstWordIs("nofiltering")) obSetFlags(r, OBJECT_NOFILTER);
    if (firstWordIs("blendadditive")) obSetFlags2(r, 0x1000);
  }
}
