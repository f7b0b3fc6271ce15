// The object store: the pool of OBJECT records, the two world lists, lookup by name, flag changes
// over trees, description-text tags, vertex-array access, copying and freeing.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/sys.h"
#include "base/poison.h"
#include "memmac/mem.h"
#include "ob/sceneservice.h"
#include "ob/obinternal.h"
#include "ogl/vertexbuffer.h"
#include "str/str.h"
#include "ob/obworld.h"

namespace {


// The free queue (FIFO) of records given back, the runs of records no one has held yet (each
// [first, end) of a block), the live set, the allocated capacity and the object count.
std::deque<OBJECT*> freeQueue;
// New blocks are appended at the back and records are taken from the front run, so a block is used
// up before the next one is touched.
std::deque<std::pair<OBJECT*, OBJECT*>> unusedRuns;
// Kept equal to the summed length of the runs: obGrowPool adds a whole block and obAllocObject
// takes off one record at a time.
int unusedCount = 0;
// A record given back rests in the free queue until this many wait there; until then the records
// no one has held yet are handed out. A freed record is so reused only after at least 1023 later
// frees (a pointer kept to it meets a blank record for that long), while a steady turnover (the
// models of vehicles that come and go) keeps to the records already in use instead of walking
// the whole pool: the pool's untouched pages cost no memory until a record on them is handed out.
constexpr size_t kRestingRecords = 1024;
// Every block of records: never returned to the system; the list itself is never destroyed, so
// the blocks stay reachable to the end of the process.
std::vector<OBJECT*>& blocks = *new std::vector<OBJECT*>;
// Holds addresses, so obIsObject can answer for a stale pointer without reading through it.
std::set<const void*> liveSet;
int capacity = 0;
// Kept apart from liveSet: obAllocObject adds to the set but not to this count, and
// obFreeTreeNodes leaves the count as it is.
int objectCount = 0;
bool storeReady = false;

// The anchors of the main and the topmost list: records after an anchor form its active chain,
// records before it its stored chain.
OBJECT mainList;
OBJECT topmostList;

const piMATRIX kIdentity = {{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};

// The old links of r are overwritten without mending its former neighbours, so a record that is
// still listed must go through unlinkRecord first.
void linkAfter(OBJECT* anchor, OBJECT* r)
{
  r->prev = anchor;
  r->next = anchor->next;
  if (anchor->next) anchor->next->prev = r;
  anchor->next = r;
}

// Before the anchor: the head of the stored chain, which runs along prev links.
void linkBefore(OBJECT* anchor, OBJECT* r)
{
  r->next = anchor;
  r->prev = anchor->prev;
  if (anchor->prev) anchor->prev->next = r;
  anchor->prev = r;
}

// A record in no list has null links and passes through unchanged, so unlinking twice does no
// harm. The neighbour may be an anchor, which is why the lists need no head pointer of their own
// to mend.
void unlinkRecord(OBJECT* r)
{
  if (r->prev) r->prev->next = r->next;
  if (r->next) r->next->prev = r->prev;
  r->prev = r->next = nullptr;
}

// A null source or a size of zero gives null, so a copied record has no array where its source had
// none.
void* dupBlock(const void* src, size_t bytes)
{
  if (!src || !bytes) return nullptr;
  void* p = memAlloc(int(bytes));
  memcpy(p, src, bytes);
  return p;
}

// The first characters are compared before the call to spare most records of a long list the
// strncmp. The bound is the size of the array, so a name that fills it without a terminator still
// compares properly.
bool sameName(const OBJECT* r, const char* name)
{
  return r->name[0] == name[0] && strncmp(r->name, name, sizeof r->name) == 0;
}

// The flag-name table: object flags, flags2 names, light kinds and light states.
struct FlagName {
  char name[32];
  uint32_t value;
};
// Names from several groups share values (OBJECT_VISIBLE and LITE_ON are both 1), so the table can
// be read from name to value but not back. The entry with value 0 ends the search, hence no real
// flag may have that value.
const FlagName kFlagNames[] = {
    {"OBJECT_VISIBLE", 0x1}, {"OBJECT_LITE", 0x2}, {"OBJECT_DYNALITE", 0x4},
    {"OBJECT_COLLISION", 0x8}, {"OBJECT_CLIPPED", 0x10}, {"OBJECT_INDEXED", 0x20},
    {"OBJECT_LINESTRIP", 0x40}, {"OBJECT_LINECLOSED", 0x80}, {"OBJECT_TRIANGLEFAN", 0x100},
    {"OBJECT_TRIANGLELIST", 0x200}, {"OBJECT_NOBACKFACE", 0x400}, {"OBJECT_USELOD", 0x800},
    {"OBJECT_ATTACHED", 0x1000}, {"OBJECT_SKIPDRAWING", 0x2000}, {"OBJECT_USEVERTEXBSP", 0x4000},
    {"OBJECT_RADIUSCOLLISION", 0x8000}, {"OBJECT_USEMATRIX", 0x10000},
    {"OBJECT_REFLECTIVE", 0x20000}, {"OBJECT_NOFILTER", 0x40000},
    {"OBJECT_REVERSENORMALS", 0x80000}, {"OBJECT_TESSELATION", 0x100000},
    {"OBJECT_DYNASHADOW", 0x200000}, {"OBJECT_DYNAENVMAP", 0x400000},
    {"OBJECT_DYNAFOG", 0x800000}, {"OBJECT_COPY", 0x1000000}, {"OBJECT_ZWRITEOFF", 0x2000000},
    {"OBJECT_NOSPECULAR", 0x4000000}, {"OBJECT_TERRAIN", 0x8000000},
    {"OBJECT_USERDRAW", 0x10000000}, {"OBJECT_DOF", 0x20000000}, {"OBJECT_LOD", 0x40000000},
    {"OBJECT_GROUP", 0x80000000}, {"OBJECT_NOTOBJECT", 0xE0000000},
    {"OBJECT_DOF_USE_DOFPOSMATRIX", 0x1}, {"OBJECT_POOL", 0x2}, {"OBJECT_TOPMOST", 0x4},
    {"OBJECT_IGNORECENTER", 0x8}, {"LIGHT_POINT", 1}, {"LIGHT_SPOT", 2},
    {"LIGHT_DIRECTIONAL", 3}, {"LIGHT_PARALLELPOINT", 4}, {"LIGHT_GLSPOT", 5}, {"LITE_ON", 0x1},
    {"LITE_LENSFLARES", 0x2}, {"LITE_LFMEDIUM", 0x4}, {"LITE_LFBRIGHT", 0x8}, {"", 0}};

// Applies fn to the record, its LOD chain and everything below it.
template <class F> void forTree(OBJECT* r, F fn);
template <class F> void forList(OBJECT* first, F fn)
{
  for (OBJECT* s = first; s; s = s->sibling) forTree(s, fn);
}
// The walk goes down from r->child alone; children that hang from an alternative in the LOD chain
// are not visited. lodNext, child and sibling are read after fn has run on a record, so fn must
// leave these links intact, while prev and next may change.
template <class F> void forTree(OBJECT* r, F fn)
{
  for (OBJECT* l = r; l; l = l->lodNext) fn(l);
  if (r->child) forList(r->child, fn);
}

// The member pointer picks which of the three flag words is changed. With list set, the siblings
// after r are walked as well; without it, r, its LOD chain and what lies below r.
int changeTree(OBJECT* r, uint32_t OBJECT::*field, uint32_t bits, bool set, bool list)
{
  if (!r) return 0;
  auto fn = [&](OBJECT* o) {
    if (set) o->*field |= bits;
    else o->*field &= ~bits;
  };
  if (list) forList(r, fn);
  else forTree(r, fn);
  return 1;
}

// A line of a text: the run between control characters.
template <class F> int forLines(const char* text, F fn)
{
  // The cast to unsigned in the loops keeps characters above 0x7F inside a line, while a tab
  // splits one like a line end does. "lod1\r\ndamage 2" gives runs of 4 and 8 characters; empty
  // lines are not reported, so fn gets a length of at least 1.
  if (!text) return 0;
  const char* p = text;
  while (*p) {
    while (*p && (unsigned char)*p < 0x20) p++;
    if (!*p) break;
    const char* start = p;
    while (*p && (unsigned char)*p >= 0x20) p++;
    if (fn(start, size_t(p - start))) return 1;
  }
  return 0;
}

// A keyword line: "\r\n" separated, leading blanks skipped; the first word ends at a blank or
// right after an '='.
template <class F> int forWords(const char* text, F fn)
{
  // Looks at the first word of each line and ignores the rest. For "  speed=40" the word is
  // "speed=" with a length of 6: the '=' belongs to it, and the value starts right behind it.
  if (!text) return 0;
  const char* p = text;
  while (*p) {
    const char* end = strstr(p, "\r\n");
    if (!end) end = p + strlen(p);
    const char* w = p;
    while (w < end && (*w == ' ' || *w == '\t')) w++;
    const char* e = w;
    while (e < end && *e != ' ' && *e != '\t' && *e != '\r' && *e != '\n') {
      if (*e++ == '=') break;
    }
    if (e > w && fn(w, size_t(e - w))) return 1;
    // The last line has no "\r\n" behind it; stepping 2 characters on from there would run past
    // the terminator.
    if (!*end) break;
    p = end + 2;
  }
  return 0;
}

// Children are tried before the record itself, so a match deep in a tree wins over one on its
// root. LOD chains are not followed. The sibling link is read after match returns, so match must
// not free or blank the record.
template <class F> bool walkTagged(OBJECT* first, F match)
{
  for (OBJECT* s = first; s; s = s->sibling) {
    if (s->child && walkTagged(s->child, match)) return true;
    if (match(s)) return true;
  }
  return false;
}

OBSTREAM stream(piUNIFIED_VERTEX* v, size_t offset)
{
  // Without this test a null array would turn into a small non-null address once the offset is
  // added, and callers testing ptr would take it for data.
  if (!v) return {nullptr, 0};
  return {reinterpret_cast<char*>(v) + offset, int(sizeof(piUNIFIED_VERTEX))};
}

// Makes the private vertex copy on first use and returns the existing one afterwards, so earlier
// edits are kept. The base array stays as it was. The result is null when there is neither a copy
// nor a base array to copy from.
piUNIFIED_VERTEX* editable(OBJECT* r)
{
  int count = r->editCount ? r->editCount : r->vertexCount;
  if (!r->verticesOwn && count && r->vertices) {
    r->verticesOwn = static_cast<piUNIFIED_VERTEX*>(memAlloc(count * int(sizeof(piUNIFIED_VERTEX))));
    memcpy(r->verticesOwn, r->vertices, size_t(count) * sizeof(piUNIFIED_VERTEX));
  }
  return r->verticesOwn;
}

void transformPoint(const piMATRIX& m, float* p)
{
  // The coordinates are saved first because p is overwritten while the later sums still need them.
  // Points are row vectors: the translation sits in elements 12 to 14.
  float x = p[0], y = p[1], z = p[2];
  p[0] = x * m.e[0] + y * m.e[4] + z * m.e[8] + m.e[12];
  p[1] = x * m.e[1] + y * m.e[5] + z * m.e[9] + m.e[13];
  p[2] = x * m.e[2] + y * m.e[6] + z * m.e[10] + m.e[14];
}

// Despite the name, scaled matrices are inverted too, by cofactors over the determinant. For a
// scale of 2 with an x translation of 10 the determinant is 8, e[0] becomes 4 / 8 = 0.5 and e[12]
// becomes -5, so 16 goes back to 3.
bool invertRigid(const piMATRIX& m, piMATRIX* out)
{
  // General 3x3 inverse with the translation carried back.
  const float* a = m.e;
  float det = a[0] * (a[5] * a[10] - a[6] * a[9]) - a[1] * (a[4] * a[10] - a[6] * a[8]) +
              a[2] * (a[4] * a[9] - a[5] * a[8]);
  // A nearly flat matrix is refused and *out is left untouched; the caller must test the result
  // before using it.
  if (std::fabs(det) < 1e-12f) return false;
  float d = 1.0f / det;
  // Built aside and stored at the end, so out may be the same matrix as m.
  piMATRIX r = kIdentity;
  r.e[0] = (a[5] * a[10] - a[6] * a[9]) * d;
  r.e[1] = (a[2] * a[9] - a[1] * a[10]) * d;
  r.e[2] = (a[1] * a[6] - a[2] * a[5]) * d;
  r.e[4] = (a[6] * a[8] - a[4] * a[10]) * d;
  r.e[5] = (a[0] * a[10] - a[2] * a[8]) * d;
  r.e[6] = (a[2] * a[4] - a[0] * a[6]) * d;
  r.e[8] = (a[4] * a[9] - a[5] * a[8]) * d;
  r.e[9] = (a[1] * a[8] - a[0] * a[9]) * d;
  r.e[10] = (a[0] * a[5] - a[1] * a[4]) * d;
  for (int j = 0; j < 3; j++)
    r.e[12 + j] = -(a[12] * r.e[j] + a[13] * r.e[4 + j] + a[14] * r.e[8 + j]);
  *out = r;
  return true;
}

}  // namespace

// ---- helpers shared by the module's sources ----------------------------------------------------

char* obDupText(const char* text)
{
  // An empty text still gets a block of one byte for its terminator; null comes back for a null
  // text.
  if (!text) return nullptr;
  size_t n = strlen(text);
  char* p = static_cast<char*>(memAlloc(int(n + 1)));
  memcpy(p, text, n + 1);
  return p;
}

bool obTextHas(const char* text, const char* word) { return text && strstr(text, word); }

float obWorldScale() { return engConfig.worldScale > 0 ? engConfig.worldScale : 1.0f; }

void obMatrixIdentity(piMATRIX* out) { *out = kIdentity; }

// Angles are in radians; an axis other than 0 or 1 means z. With the row-vector convention of
// transformPoint, a quarter turn about z takes (1, 0, 0) to (0, -1, 0), because e[1] is -s.
piMATRIX obMatrixRotation(int axis, float a)
{
  piMATRIX m = kIdentity;
  float c = std::cos(a), s = std::sin(a);
  if (axis == 0) m.e[5] = c, m.e[6] = -s, m.e[9] = s, m.e[10] = c;
  else if (axis == 1) m.e[0] = c, m.e[2] = s, m.e[8] = -s, m.e[10] = c;
  else m.e[0] = c, m.e[1] = -s, m.e[4] = s, m.e[5] = c;
  return m;
}

void obMatrixMultiply(piMATRIX* out, const piMATRIX* a, const piMATRIX* b)
{
  // The product is gathered in a local so that out may be a or b. For row vectors the result
  // applies a first and b second.
  piMATRIX r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
}

// ---- start-up and frame ------------------------------------------------------------------------

int obStoreInit()
{
  // The count starts again at each call, whereas the pool, the live set and the lists carry on.
  objectCount = 0;
  // obAllocObject sets storeReady as well, so if records were handed out before the start-up, this
  // large first block is skipped and the pool keeps growing by blocks of 4096.
  if (!storeReady) {
    storeReady = true;
    obGrowPool(40960);
  }
  return 1;
}

int obmainInit()
{
  // The store comes first so that records can be had by the steps after it; its result is constant
  // and needs no test. If drawing fails to start, the lights are not started.
  obStoreInit();
  if (!obDrawInit()) return 0;
  return obLightInit() ? 1 : 0;
}

// Starts as all zeros, not as the identity, so it maps everything to the origin until a real
// matrix is stored in it.
piMATRIX obWorldMatrix = {};

int obmainUpdate() { return 1; }

// ---- the pool ---------------------------------------------------------------------------------

void obGrowPool(int n)
{
  if (n <= 0) return;
  // The product is formed as size_t but handed over as int, so the byte size of one block must fit
  // an int.
  auto* block = static_cast<OBJECT*>(memAlloc(int(size_t(n) * sizeof(OBJECT))));
  blocks.push_back(block);
  // The new records are not cleared here, which would touch all their pages; obAllocObject clears
  // a record when it hands it out.
  unusedRuns.emplace_back(block, block + n);
  unusedCount += n;
  capacity += n;
}

void obCountObject(int delta)
{
  objectCount += delta;
  // A count below zero could arise when records counted before obStoreInit reset the count are
  // taken off later.
  if (objectCount < 0) objectCount = 0;
}

int obPoolFreeCount() { return int(freeQueue.size()) + unusedCount; }
int obPoolCapacity() { return capacity; }

// Hands out a blank record that is in the live set but in no list and not in the object count;
// obNewObject and obNewKindObject add both.
OBJECT* obAllocObject()
{
  storeReady = true;
  // After this line at least one of the two sources has a record, which the else branch relies on
  // when it takes the front of the queue.
  if (freeQueue.empty() && unusedCount == 0) obGrowPool(4096);
  OBJECT* r = nullptr;
  // With 1000 records resting and fresh ones left, a fresh one is taken. At 1024 resting, the one
  // freed longest ago goes out instead. Once the fresh ones run out, the queue is used however
  // short it is.
  if (freeQueue.size() < kRestingRecords && unusedCount > 0) {
    auto& run = unusedRuns.front();
    r = run.first++;
    if (run.first == run.second) unusedRuns.pop_front();
    --unusedCount;
  } else {
    r = freeQueue.front();
    freeQueue.pop_front();
  }
  // A returned record was poisoned by obReleaseContents, so it must be opened again before memset
  // writes to it.
  baseUnpoisonRecord(r);
  memset(static_cast<void*>(r), 0, sizeof *r);
  // Zero is a valid texture id (the release code gives back ids from 0 upwards), so "none" has to
  // be set as -1 after the clearing.
  r->materialId = r->texture = r->envTexture = -1;
  // Both point at a literal, so readers find an empty text rather than null, and these pointers
  // must not be freed.
  r->materialName = r->textureName = "";
  r->matrix = kIdentity;
  liveSet.insert(r);
  return r;
}

OBJECT* obAllocObjectOfKind(uint32_t kindFlags)
{
  // The three kind bits are compared as a whole, so two of them together, such as 0x60000000, are
  // refused as well. The kind is checked but not stored: the caller sets the flags of the new
  // record.
  uint32_t kind = kindFlags & OBJECT_NOTOBJECT;
  if (kind != 0 && kind != OBJECT_DOF && kind != OBJECT_LOD && kind != OBJECT_GROUP)
    sysExitProgram(__FILE__, __LINE__, "Unexpected object flags");
  return obAllocObject();
}

// The record is linked right after the anchor, so it is the first one met in the active chain.
OBJECT* obNewObject()
{
  OBJECT* r = obAllocObject();
  if (!r) sysExitProgram(__FILE__, __LINE__, "No more storage available for objects");
  objectCount++;
  linkAfter(&mainList, r);
  return r;
}

// Differs from obNewObject in the chain: the record goes to the head of the stored chain. Its
// flags are still 0 on return.
OBJECT* obNewKindObject(uint32_t kindFlags)
{
  OBJECT* r = obAllocObjectOfKind(kindFlags);
  if (!r) sysExitProgram(__FILE__, __LINE__, "No more storage available for objects");
  objectCount++;
  linkBefore(&mainList, r);
  return r;
}

// A copy owns what it duplicates; what it shares with its source is marked borrowed, so that
// only the source frees it.
OBJECT* obCopyObject(OBJECT* source)
{
  if (!source) return nullptr;
  // Control records, user-drawn and topmost ones start in the stored chain of the main list; a
  // topmost copy moves to the topmost list when it is passed to obStoreObject or obActivateObject.
  bool kindOrSpecial = !obIsGeometry(source) || (source->flags & OBJECT_USERDRAW) ||
                       (source->flags2 & OBJECT_TOPMOST);
  OBJECT* c = kindOrSpecial ? obNewKindObject(source->flags) : obNewObject();
  // Everything but the links of the world list, the tree and the LOD chain.
  OBJECT* const lodNext = c->lodNext;
  // The links that precede flags in OBJECT stay those of the new record. A link field declared
  // after flags would be copied from the source and has to be put back by hand, as lodNext is.
  const size_t from = offsetof(OBJECT, flags);
  memcpy(reinterpret_cast<char*>(c) + from, reinterpret_cast<const char*>(source) + from,
         sizeof(OBJECT) - from);
  c->lodNext = lodNext;
  // The copy gets its own vertex arrays and text, and obReleaseContents would not free those on a
  // record still marked as a pool's.
  c->flags2 &= ~OBJECT_POOL;
  c->flags |= OBJECT_COPY;
  // The memcpy brought over the source's pointer; without a duplicate, both records would free the
  // same text.
  c->text = obDupText(source->text);
  c->borrowed = source->borrowed | OB_BORROW_DOF | OB_BORROW_SHADOW | OB_BORROW_ANIM |
                OB_BORROW_RANGE;
  if (!obIsGeometry(source)) return c;

  size_t vbytes = size_t(source->vertexCount) * sizeof(piUNIFIED_VERTEX);
  c->vertices = static_cast<piUNIFIED_VERTEX*>(dupBlock(source->vertices, vbytes));
  c->verticesOwn = static_cast<piUNIFIED_VERTEX*>(dupBlock(source->verticesOwn, vbytes));
  size_t faces = source->faceCount;
  // Lit meshes get their own triangle arrays; the others go on using those of the source, which
  // must then outlive the copy. Per face, the indices take 6 bytes, the normal 12 and the face
  // data 36.
  if (source->flags & (OBJECT_LITE | OBJECT_DYNALITE)) {
    c->indices = static_cast<uint16_t*>(dupBlock(source->indices, faces * 6));
    c->faceNormals = static_cast<float*>(dupBlock(source->faceNormals, faces * 12));
    c->faceData = static_cast<float*>(dupBlock(source->faceData, faces * 36));
    // Where the source uses one array for both pointers, the copy does too. obReleaseContents
    // compares the two to free a shared array once, and a separate one besides.
    c->faceNormalsOwn = source->faceNormalsOwn != source->faceNormals
                            ? static_cast<float*>(dupBlock(source->faceNormalsOwn, faces * 12))
                            : c->faceNormals;
    c->faceDataOwn = source->faceDataOwn != source->faceData
                         ? static_cast<float*>(dupBlock(source->faceDataOwn, faces * 36))
                         : c->faceData;
    // The copied flags mark private arrays laid over borrowed or pool ones. Here both arrays
    // belong to the copy, so the ordinary release handles them.
    c->faceNormalsCopied = c->faceDataCopied = 0;
    c->borrowed &= ~(OB_BORROW_INDICES | OB_BORROW_FACENORMALS | OB_BORROW_FACEDATA);
  } else {
    c->borrowed |= OB_BORROW_INDICES | OB_BORROW_FACENORMALS | OB_BORROW_FACEDATA;
  }
  c->faceIndices2 = static_cast<uint16_t*>(memAlloc(int(faces * 6)));
  if (source->faceIndices2 && faces) memcpy(c->faceIndices2, source->faceIndices2, faces * 6);
  // A face takes 120 bytes: three vertices of 40. The block is allocated even if the source has
  // none, and is then not filled here.
  c->flatVertices = static_cast<piUNIFIED_VERTEX*>(memAlloc(int(faces * 120)));
  if (source->flatVertices && faces) memcpy(c->flatVertices, source->flatVertices, faces * 120);
  if ((source->flags & OBJECT_DYNAENVMAP) && source->envVertices) {
    c->envVertices = static_cast<piLVERTEX*>(
        dupBlock(source->envVertices, size_t(source->vertexCount) * sizeof(piLVERTEX)));
    c->borrowed &= ~OB_BORROW_ENV;
  } else if (source->envVertices) {
    c->borrowed |= OB_BORROW_ENV;
  }
  // The ids came over with the memcpy without being counted. Each record gives back its own
  // reference on release, so one has to be added for the copy.
  if (c->texture >= 0) piAddRefTexture(c->texture);
  if (c->envTexture >= 0) piAddRefTexture(c->envTexture);
  return c;
}

int obNewMesh(OBJECT** out, const char* name, int vertexCount, int faceCount)
{
  // Counts are stored in 16 bits, so 65535 is the largest that survives the casts below.
  if (vertexCount < 0 || faceCount < 0 || vertexCount > 0xFFFF || faceCount > 0xFFFF) return 0;
  OBJECT* r = obNewObject();
  obCopyName(r->name, sizeof r->name, name);
  r->flags = 0;
  r->vertexCount = r->editCount = uint16_t(vertexCount);
  r->faceCount = uint16_t(faceCount);
  // With either count at zero no array is made, although the other count is still stored, so a
  // non-zero vertexCount does not prove that vertices exist. For 4 vertices and 2 faces the blocks
  // are 160 bytes of vertices, 12 of indices, 24 per normal array, 72 per face data array and 240
  // of flat vertices.
  if (vertexCount && faceCount) {
    r->vertices = static_cast<piUNIFIED_VERTEX*>(memAlloc(vertexCount * 40));
    r->indices = static_cast<uint16_t*>(memAlloc(faceCount * 6));
    r->faceNormals = static_cast<float*>(memAlloc(faceCount * 12));
    r->faceNormalsOwn = static_cast<float*>(memAlloc(faceCount * 12));
    r->faceData = static_cast<float*>(memAlloc(faceCount * 36));
    r->faceDataOwn = static_cast<float*>(memAlloc(faceCount * 36));
    r->flatVertices = static_cast<piUNIFIED_VERTEX*>(memAlloc(faceCount * 120));
    r->faceIndices2 = static_cast<uint16_t*>(memAlloc(faceCount * 6));
  }
  r->matrix = kIdentity;
  if (out) *out = r;
  return 1;
}

OB_OBJECT_SOUND obObjectSound(OBJECT* object, const char* file, int priority, float refDistance,
                              float maxDistance, int startTime, void (*ended)(void* data), void* endData)
{
  // The position is the object's centre at the time of the call, not a live link to it; object
  // must not be null.
  OB_OBJECT_SOUND sound;
  sound.file = file;
  sound.object = object;
  for (int i = 0; i < 3; ++i)
    sound.position[i] = object->centre[i];
  sound.priority = priority;
  sound.refDistance = refDistance;
  sound.maxDistance = maxDistance;
  sound.startTime = startTime;
  sound.ended = ended;
  sound.endData = endData;
  return sound;
}

int obCreateMesh(OBJECT** out, const char* name, int vertexCount, int faceCount)
{
  return obNewMesh(out, name, vertexCount, faceCount);
}

// Frees this one record and leaves its children and LOD chain alone. The corpse, tree, popup and
// sound steps come first because they are given the record and obReleaseContents blanks it.
int obFreeObject(OBJECT* record)
{
  // A queued record is freed by the deferred release, in its turn.
  if (!record || record->deferred) return 0;
  // A soldier's object leaves his body behind as a corpse (or releases his models).
  if (record->flags2 & 0x400) sceneService().makeCorpse(record);
  // The trees planted on the record go with it, and so does its popup message.
  obRemoveAttachedTrees(record);
  popupObjectFreed(record);
  obShadersStopFlagSound(record);
  // The effects and sounds that follow the record end with it.
  if (record->flags2 & 0x80000u) sceneService().objectFreed(record);
  // With the 0x80000 bit cleared, obReleaseContents does not report the same record to the scene
  // service a second time.
  record->flags2 &= ~(0x08000000u | 0x80000u);
  if (objectCount > 0) objectCount--;
  // Taken out before the contents go, so obIsObject already denies the record while it is being
  // released.
  liveSet.erase(record);
  unlinkRecord(record);
  obReleaseContents(record);
  return 1;
}

// Frees the record together with the siblings after it, their children and LOD chains. To free a
// single tree, its root must have no sibling. Neither objectCount nor the corpse, popup and
// planted-tree steps of obFreeObject are touched here.
void obFreeTreeNodes(OBJECT* record)
{
  while (record) {
    // All three links are read now, since obReleaseContents zeroes the record.
    OBJECT* sibling = record->sibling;
    OBJECT* child = record->child;
    OBJECT* lod = record->lodNext;
    unlinkRecord(record);
    obReleaseContents(record);
    if (child) obFreeTreeNodes(child);
    for (OBJECT* l = lod; l;) {
      OBJECT* n = l->lodNext;
      if (l->child) obFreeTreeNodes(l->child);
      unlinkRecord(l);
      obReleaseContents(l);
      l = n;
    }
    record = sibling;
  }
}

void obReleaseContents(OBJECT* r)
{
  // The caller must have unlinked the record: its prev and next are zeroed below without mending
  // the neighbours, which would go on pointing at a blank record.
  if (!r) return;
  if (r->posePending) obForgetPose(r);
  // Its collider leaves the physics world with it (the geoms point back at the record).
  if (r->geoms) sceneService().freeColliders(r);
  // Every way a record goes (a whole tree, an emptied node) ends the effects that follow it.
  if (r->flags2 & 0x80000u) {
    sceneService().objectFreed(r);
    r->flags2 &= ~0x80000u;
  }
  // Both are read once, ahead of the frees. A pool record's base arrays, text and DOF definition
  // belong to its model; a borrow bit says the same of a single array shared with another record.
  bool pool = r->flags2 & OBJECT_POOL;
  uint32_t b = r->borrowed;
  if (!obIsGeometry(r)) {
    if (r->dof && !(b & OB_BORROW_DOF)) {
      auto* dof = static_cast<OBDOF*>(r->dof);
      // A pool record shares the definition with its model but has a state block of its own, which
      // is freed either way.
      if (!pool) memFree(dof->definition);
      memFree(dof);
    }
  } else {
    // Private copies made for this record are its own even when it shares the arrays they
    // were copied from; one made where there was no array at all is its only array, its own
    // too when the record's other arrays are a pool's or borrowed.
    const bool sharedNormals = pool || (b & OB_BORROW_FACENORMALS);
    // Example: a pool record has the model's array M as base and a private copy C. C is freed and
    // faceNormalsOwn set back to M, so the block further down finds the two equal, and the pool
    // test spares M.
    if (r->faceNormalsCopied && r->faceNormalsOwn &&
        (r->faceNormalsOwn != r->faceNormals || sharedNormals)) {
      // Here the private array is also the base one, so the base pointer is cleared too; otherwise
      // it would be left pointing at freed memory.
      if (r->faceNormalsOwn == r->faceNormals) r->faceNormals = nullptr;
      memFree(r->faceNormalsOwn);
      r->faceNormalsOwn = r->faceNormals;
    }
    const bool sharedData = pool || (b & OB_BORROW_FACEDATA);
    if (r->faceDataCopied && r->faceDataOwn && (r->faceDataOwn != r->faceData || sharedData)) {
      if (r->faceDataOwn == r->faceData) r->faceData = nullptr;
      memFree(r->faceDataOwn);
      r->faceDataOwn = r->faceData;
    }
    // An array that was made where there was none, on a record that is neither a pool's nor a
    // borrower, arrives here with both pointers equal and is freed once, as the base array.
    if (!(b & OB_BORROW_FACENORMALS)) {
      if (r->faceNormalsOwn && r->faceNormalsOwn != r->faceNormals) memFree(r->faceNormalsOwn);
      if (!pool) memFree(r->faceNormals);
    }
    if (!(b & OB_BORROW_FACEDATA)) {
      if (r->faceDataOwn && r->faceDataOwn != r->faceData) memFree(r->faceDataOwn);
      if (!pool) memFree(r->faceData);
    }
    r->faceNormalsCopied = r->faceDataCopied = 0;
    if (!pool) {
      if (!(b & OB_BORROW_INDICES)) memFree(r->indices);
      memFree(r->vertices);
    }
    // These three are made per record and have no borrow bit, so they are freed for pool records
    // as well.
    memFree(r->verticesOwn);
    memFree(r->flatVertices);
    memFree(r->faceIndices2);
    if (!(b & OB_BORROW_ENV)) memFree(r->envVertices);
    // Records with the 0x400 bit skip this step, so their texture references are not given back
    // here.
    if (!(r->flags2 & 0x400)) {
      r->materialId = -1;
      if (r->texture >= 0) piReleaseTexture(r->texture);
      if (r->envTexture >= 0) piReleaseTexture(r->envTexture);
      r->texture = r->envTexture = -1;
    }
  }
  if (!pool) memFree(r->text);
  if ((obIsGeometry(r) || (r->flags & OBJECT_NOTOBJECT) == OBJECT_GROUP) && r->shadow &&
      !(b & OB_BORROW_SHADOW) && (r->shadow->flags & OBJECT_DYNASHADOW) && obIsObject(r->shadow))
    obFreeObject(r->shadow);
  if ((r->flags2 & 0x400) && !(b & OB_BORROW_ANIM)) memFree(r->animBuffer);
  if (r->staticRange && !(b & OB_BORROW_RANGE)) delete static_cast<ogl::StaticRange*>(r->staticRange);
  // Blank the record so that stale pointers to it see nothing usable.
  memset(static_cast<void*>(r), 0, sizeof *r);
  r->materialId = r->texture = r->envTexture = -1;
  // Needed for callers that come here directly, such as obFreeTreeNodes; after obFreeObject it
  // finds nothing to erase.
  liveSet.erase(r);
  // Joins the back of the queue, behind the records freed earlier, which is what gives it its long
  // rest.
  freeQueue.push_back(r);
  // Comes last, since the blanking above still writes to the record.
  basePoisonRecord(r);
}

// Takes a node out of its tree, closes the gap and frees it, then climbs to the predecessor if
// that is left empty. Whatever hung below the node is not freed here.
void obDetachEmptyNode(OBJECT* node)
{
  while (node) {
    // The record at next is taken as the tree predecessor, so the node must still be linked in the
    // order in which its tree was built.
    OBJECT* pred = node->next;
    OBJECT* again = nullptr;
    if (pred && pred->lodNext == node) {
      // The rest of the LOD chain is kept if the next alternative is also the neighbour at prev;
      // otherwise the chain ends at pred.
      pred->lodNext = node->lodNext == node->prev ? node->lodNext : nullptr;
    } else if (node->lodNext) {
      // The node heads its LOD chain, so the next alternative takes its place: it stops being an
      // attached record and inherits the sibling.
      node->lodNext->flags &= ~OBJECT_ATTACHED;
      node->lodNext->sibling = node->sibling;
    }
    if (pred && pred->child == node) {
      // For a node N with sibling S and no alternative, the parent's child becomes S. With
      // neither, the parent has no children left and is looked at next.
      pred->child = node->lodNext ? node->lodNext : node->sibling;
      if (!pred->child) again = pred;
    }
    // A node that is not a first child is pointed at by an earlier sibling, which may lie several
    // records further along next.
    for (OBJECT* w = pred; w; w = w->next) {
      if (w->sibling == node) {
        w->sibling = node->lodNext ? node->lodNext : node->sibling;
        break;
      }
    }
    unlinkRecord(node);
    liveSet.erase(node);
    obReleaseContents(node);
    // Only an emptied geometry predecessor without children goes the same way.
    node = (again && obIsGeometry(again) && again->vertexCount == 0) ? again : nullptr;
  }
}

// Tells whether the address is in use now, not whether it is still the same object: once a freed
// record is handed out again, an old pointer to it passes the test.
bool obIsObject(const void* pointer) { return pointer && liveSet.count(pointer); }

// ---- world lists ------------------------------------------------------------------------------

int obStoreObject(OBJECT* record)
{
  // A record waiting for its deferred release stays in the queue.
  if (!record || record->deferred) return 0;
  unlinkRecord(record);
  // Topmost records go after their anchor here too, just as in obActivateObject; storing and
  // activating differ for the main list alone.
  if (record->flags2 & OBJECT_TOPMOST) linkAfter(&topmostList, record);
  else linkBefore(&mainList, record);
  return 1;
}

int obActivateObject(OBJECT* record)
{
  if (!record || record->deferred) return 0;
  unlinkRecord(record);
  linkAfter(record->flags2 & OBJECT_TOPMOST ? &topmostList : &mainList, record);
  return 1;
}

int obUnlinkTree(OBJECT* record)
{
  // Unlinking changes prev and next, which the tree walk does not use, so it can be done during
  // the walk. Records waiting for their deferred release keep their links.
  if (record) forTree(record, [](OBJECT* o) {
    if (!o->deferred) unlinkRecord(o);
  });
  return 0;
}

// Hands out the anchor, not a record: the active chain starts at its next and the stored chain at
// its prev. The return value is the object count, which need not equal the length of either chain.
int obGetMainList(OBJECT** out)
{
  if (!out) return -1;
  *out = &mainList;
  return objectCount;
}

OBJECT* obGetTopmostList() { return &topmostList; }

OBJECT* obFirstTopmost() { return obNextTopmost(&topmostList); }

// Accepts null, and the anchor itself to begin with. Records in the list without the topmost flag
// are passed over.
OBJECT* obNextTopmost(OBJECT* record)
{
  for (OBJECT* r = record ? record->next : nullptr; r; r = r->next)
    if (r->flags2 & OBJECT_TOPMOST) return r;
  return nullptr;
}

// Of several records with the same name, the topmost list wins, then the active chain, then the
// stored one. Attached records, the alternatives of a LOD chain, are not found by name here.
OBJECT* obFindObject(const char* name)
{
  if (!name) return nullptr;
  for (OBJECT* r = topmostList.next; r; r = r->next)
    if (!(r->flags & OBJECT_ATTACHED) && sameName(r, name)) return r;
  for (OBJECT* r = mainList.next; r; r = r->next)
    if (!(r->flags & OBJECT_ATTACHED) && sameName(r, name)) return r;
  for (OBJECT* r = mainList.prev; r; r = r->prev)
    if (!(r->flags & OBJECT_ATTACHED) && sameName(r, name)) return r;
  return nullptr;
}

// Searches the stored chain before the active one, the reverse of obFindObject, and does not pass
// over attached records. The kind bits must equal OBJECT_GROUP exactly.
OBJECT* obFindGroup(const char* name)
{
  if (!name) return nullptr;
  auto group = [&](OBJECT* r) {
    return (r->flags & OBJECT_NOTOBJECT) == OBJECT_GROUP && sameName(r, name);
  };
  for (OBJECT* r = topmostList.next; r; r = r->next)
    if (group(r)) return r;
  for (OBJECT* r = mainList.prev; r; r = r->prev)
    if (group(r)) return r;
  for (OBJECT* r = mainList.next; r; r = r->next)
    if (group(r)) return r;
  return nullptr;
}

OBJECT* obGetCellObject(const char* name)
{
  if (!name) return nullptr;
  for (OBJECT* r = topmostList.next; r; r = r->next)
    if ((r->flags2 & OBJECT_TOPMOST) && sameName(r, name)) return r;
  return nullptr;
}

// A record is tested before its children, unlike in walkTagged. The siblings after first are
// searched too; LOD chains are not.
OBJECT* obFindInTree(OBJECT* first, const char* name)
{
  if (!name) return nullptr;
  for (OBJECT* s = first; s; s = s->sibling) {
    if (sameName(s, name)) return s;
    if (OBJECT* f = obFindInTree(s->child, name)) return f;
  }
  return nullptr;
}

// Follows first children through groups and stops at the first record of another kind, which may
// be a DOF or LOD record. An empty group gives null.
OBJECT* obFindFirstLeaf(OBJECT* record)
{
  while (record && (record->flags & OBJECT_NOTOBJECT) == OBJECT_GROUP) record = record->child;
  return record;
}

// The alternative goes in directly behind the record: adding B and then C to A gives the chain A,
// C, B. Its own lodNext is overwritten, so alternatives should be passed one by one.
int obAddLod(OBJECT* record, OBJECT* alternative)
{
  if (!record || !alternative || record == alternative) return 0;
  alternative->flags |= OBJECT_ATTACHED;
  alternative->lodNext = record->lodNext;
  record->lodNext = alternative;
  float centre[3], box[6];
  bool any = false;
  for (OBJECT* l = record; l; l = l->lodNext)
    if (obIsGeometry(l) && l->vertexCount) any = true;
  // With no vertices in the chain there is nothing to measure, and the record keeps its earlier
  // centre and box. The results go to the head of the chain alone.
  if (any) {
    obComputeChainBounds(record, centre, box, nullptr, nullptr);
    memcpy(record->lodCentre, centre, sizeof centre);
    memcpy(record->lodBox, box, sizeof box);
  }
  return 1;
}

OBJECT* obFindParent(const OBJECT* record)
{
  if (!record) return nullptr;
  // Every tree hanging from a listed record, each node once (a malformed tree may loop).
  std::set<const OBJECT*> seen;
  std::vector<OBJECT*> stack;
  // The search starts from the two active chains; a parent that can be reached only from the
  // stored chain is not found.
  for (OBJECT* list : {&topmostList, &mainList})
    for (OBJECT* r = list->next; r; r = r->next) stack.push_back(r);
  while (!stack.empty()) {
    OBJECT* n = stack.back();
    stack.pop_back();
    if (!seen.insert(n).second) continue;
    for (OBJECT* c = n->child; c; c = c->sibling) {
      if (c == record) return n;
      if (!seen.count(c)) stack.push_back(c);
      // A looping sibling chain keeps pushing records not yet visited; this limit turns that into
      // "not found" instead of using up the memory.
      if (seen.size() + stack.size() > 4000000) return nullptr;
    }
    if (n->lodNext) stack.push_back(n->lodNext);
  }
  return nullptr;
}

// The record becomes the first child: adding A and then B leaves B as the child and A as its
// sibling. Its previous sibling link is lost, and the world-list links stay as they are.
int obAddChild(OBJECT* parent, OBJECT* record)
{
  if (!parent || !record || parent == record) return 0;
  record->sibling = parent->child;
  parent->child = record;
  return 1;
}

int obOverwriteObject(OBJECT* target, const OBJECT* source)
{
  if (!target || !source) return 0;
  OBJECT* prev = target->prev;
  OBJECT* next = target->next;
  // Must run before the memcpy, which replaces the posePending flag and the tree links of the
  // target.
  if (target->posePending) obForgetPose(target);
  // A shallow copy: the target keeps its place in the world list but takes over the source's tree
  // links, array pointers and texture ids. Nothing the target held is released, and no texture
  // reference is added.
  memcpy(static_cast<void*>(target), source, sizeof *target);
  target->prev = prev;
  target->next = next;
  target->posePending = 0;  // a pose that waits belongs to the record it was asked for
  return 1;
}

int obLookupFlagName(const char* name, uint32_t* value)
{
  if (!name) return 0;
  // Names must match in full and in case. On a miss, *value is left as it was.
  for (const FlagName* f = kFlagNames; f->value; f++)
    if (strcmp(f->name, name) == 0) {
      if (value) *value = f->value;
      return 1;
    }
  return 0;
}

// ---- flags over trees ---------------------------------------------------------------------------

int obSetFlags(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags, b, true, false); }
int obClearFlags(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags, b, false, false); }
int obSetFlags2(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags2, b, true, false); }
int obClearFlags2(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags2, b, false, false); }
int obSetFlags3(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags3, b, true, false); }
int obClearFlags3(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags3, b, false, false); }
// The functions ending in Below start at r itself and go on through its later siblings, so r is
// changed as well.
int obSetFlagsBelow(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags, b, true, true); }
int obClearFlagsBelow(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags, b, false, true); }
int obSetFlags2Below(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags2, b, true, true); }
int obClearFlags2Below(OBJECT* r, uint32_t b)
{
  return changeTree(r, &OBJECT::flags2, b, false, true);
}
int obSetFlags3Below(OBJECT* r, uint32_t b) { return changeTree(r, &OBJECT::flags3, b, true, true); }
int obClearFlags3Below(OBJECT* r, uint32_t b)
{
  return changeTree(r, &OBJECT::flags3, b, false, true);
}

// ---- description texts ----------------------------------------------------------------------------

int obMatchTextWord(const char** out, const char* text, const char* key)
{
  if (!key) return 0;
  size_t keyLength = strlen(key);
  return forLines(text, [&](const char* line, size_t n) {
    // The line must be the start of the key, or equal to it: with the key "damage 2", the lines
    // "damage 2" and "damage" match and "damage 20" does not.
    if (n > keyLength || strncmp(line, key, n) != 0) return false;
    if (out) *out = line;
    return true;
  });
}

int obMatchTextLine(const char** out, const char* text, const char* key)
{
  if (!key) return 0;
  size_t keyLength = strlen(key);
  return forLines(text, [&](const char* line, size_t n) {
    // The opposite direction to obMatchTextWord: the key must be the start of the line, so
    // "damage" finds "damage 2". The pointer given out leads into the text and is not terminated
    // at the line's end.
    if (n < keyLength || strncmp(line, key, keyLength) != 0) return false;
    if (out) *out = line;
    return true;
  });
}

int obFindTextLine(const char** out, const char* text, const char* key)
{
  if (!key) return 0;
  size_t keyLength = strlen(key);
  return forWords(text, [&](const char* word, size_t n) {
    if (n > keyLength || strncmp(word, key, n) != 0) return false;
    // Points just behind the word: for "speed=40" and the key "speed=", that is "40". Where a
    // blank ended the word, the blank is still in front of the value.
    if (out) *out = word + n;
    return true;
  });
}

int obFindTextPrefix(const char** out, const char* text, const char* key)
{
  if (!key) return 0;
  size_t keyLength = strlen(key);
  return forWords(text, [&](const char* word, size_t n) {
    // A word ends at a blank, so a key that contains one cannot match here. The result points at
    // the start of the word, not behind it.
    if (n < keyLength || strncmp(word, key, keyLength) != 0) return false;
    if (out) *out = word;
    return true;
  });
}

int obFindTagged(OBJECT** out, OBJECT* first, const char* tag)
{
  // Stays null on a miss and is stored in *out as well, so the caller's pointer is reset.
  OBJECT* found = nullptr;
  walkTagged(first, [&](OBJECT* r) {
    if (!obMatchTextWord(nullptr, r->text, tag)) return false;
    found = r;
    return true;
  });
  if (out) *out = found;
  return found ? 1 : 0;
}

// Visits the whole forest, since its match function returns false throughout. The result is a
// flag, not a number of matches, and with a null fn the call merely tests for the tag. fn must not
// free the record, whose sibling is read afterwards.
int obForEachTaggedList(OBJECT* first, const char* tag, intptr_t value, OBTAGFN fn)
{
  int called = 0;
  walkTagged(first, [&](OBJECT* r) {
    if (obMatchTextWord(nullptr, r->text, tag)) {
      called = 1;
      if (fn) fn(r, value);
    }
    return false;
  });
  return called;
}

int obForEachTagged(OBJECT* root, const char* tag, intptr_t argument, OBTAGFN fn)
{
  int called = 0;
  walkTagged(root, [&](OBJECT* r) {
    // Unlike in obForEachTaggedList, the tag may be just the start of a line, so a line may carry
    // further text behind it.
    if (obMatchTextLine(nullptr, r->text, tag)) {
      called = 1;
      if (fn) fn(r, argument);
    }
    return false;
  });
  return called;
}

int obForEachLodTag(OBJECT* first, int level, OBTAGFN fn)
{
  char tag[44];
  // Level 1 looks for "lod1"; the same number is passed on to fn as its value.
  snprintf(tag, sizeof tag, "lod%d", level);
  return obForEachTaggedList(first, tag, level, fn);
}

int obForEachDamageTag(OBJECT* first, int level, OBTAGFN fn)
{
  char tag[44];
  snprintf(tag, sizeof tag, "damage %d", level);
  return obForEachTaggedList(first, tag, level, fn);
}

// ---- vertex arrays --------------------------------------------------------------------------------

static piUNIFIED_VERTEX* current(OBJECT* r) { return r->verticesOwn ? r->verticesOwn : r->vertices; }

OBSTREAM obGetPositions(OBJECT* r) { return stream(current(r), 0); }
OBSTREAM obGetNormals(OBJECT* r) { return stream(current(r), 12); }
OBSTREAM obGetTexCoords(OBJECT* r) { return stream(current(r), 32); }
OBSTREAM obGetColors(OBJECT* r)
{
  // The private colours count only for dynamically lit records; for the others the base colours
  // are used even if positions and normals come from the private copy.
  return stream(r->verticesOwn && (r->flags & OBJECT_DYNALITE) ? r->verticesOwn : r->vertices, 24);
}
OBSTREAM obGetBasePositions(OBJECT* r) { return stream(r->vertices, 0); }
OBSTREAM obGetBaseNormals(OBJECT* r) { return stream(r->vertices, 12); }
OBSTREAM obGetBaseColors(OBJECT* r) { return stream(r->vertices, 24); }
OBSTREAM obGetBaseTexCoords(OBJECT* r) { return stream(r->vertices, 32); }
// Calling this creates the private copy, after which obGetPositions reads from it too. Without
// vertices ptr is null while the stride is still 40, so test ptr and not the stride.
OBSTREAM obGetEditablePositions(OBJECT* r) { return {editable(r) ? &r->verticesOwn->x : nullptr, 40}; }
OBSTREAM obGetEditableNormals(OBJECT* r) { return {editable(r) ? &r->verticesOwn->nx : nullptr, 40}; }
OBSTREAM obGetEditableColors(OBJECT* r) { return {editable(r) ? &r->verticesOwn->color : nullptr, 40}; }
OBSTREAM obGetEditableTexCoords(OBJECT* r) { return {editable(r) ? &r->verticesOwn->u : nullptr, 40}; }

void obCopyVertices(OBJECT* r)
{
  // Puts the private copy back to the base vertices and drops its edits; without a private copy
  // nothing is made.
  if (r && r->vertices && r->verticesOwn)
    memcpy(r->verticesOwn, r->vertices, size_t(r->vertexCount) * sizeof(piUNIFIED_VERTEX));
}

void obAllocVertices(OBJECT* r)
{
  // Pool records take their vertices from the model, and an existing array is kept so that it is
  // neither lost nor emptied.
  if (!r || (r->flags2 & OBJECT_POOL) || r->vertices || !r->vertexCount) return;
  r->vertices = static_cast<piUNIFIED_VERTEX*>(memAlloc(r->vertexCount * 40));
}

void obVerticesChanged(OBJECT*) {}

void obGetVertexStreams(OBJECT* r, piStridedVertexConstPtr* out)
{
  // Cleared first because the specular stream and the further texture coordinates are not set here
  // and must read as null.
  memset(out, 0, sizeof *out);
  OBSTREAM p = obGetPositions(r), n = obGetNormals(r), c = obGetColors(r), t = obGetTexCoords(r);
  out->position = {p.ptr, uint32_t(p.stride)};
  out->normal = {n.ptr, uint32_t(n.stride)};
  out->diffuse = {c.ptr, uint32_t(c.stride)};
  out->textureCoords[0] = {t.ptr, uint32_t(t.stride)};
}

void obGetDrawStreams(OBJECT* r, piStridedVertexConstPtr* out)
{
  obGetVertexStreams(r, out);
  // The second colour lies 4 bytes behind the first, at offset 28 of a vertex, just before the
  // texture coordinates at 32.
  if (out->diffuse.ptr)
    out->specular = {static_cast<const char*>(out->diffuse.ptr) + 4, out->diffuse.stride};
}

void obMakeFaceNormalsOwn(OBJECT* r)
{
  // Skipped when a separate array is already there. The two pointers being equal means that writes
  // would still land in the base array, which may be shared.
  if (!r || r->faceNormalsCopied || r->faceNormalsOwn != r->faceNormals) return;
  auto* own = static_cast<float*>(memAlloc(r->faceCount * 12));
  // With no base array, the new one serves as both and is not filled here. obReleaseContents
  // recognises that case by the equal pointers together with the copied flag.
  if (r->faceNormals) memcpy(own, r->faceNormals, size_t(r->faceCount) * 12);
  else r->faceNormals = own;
  r->faceNormalsOwn = own;
  r->faceNormalsCopied = 1;
}

void obMakeFaceDataOwn(OBJECT* r)
{
  // Follows the same rules as obMakeFaceNormalsOwn, with nine floats per face.
  if (!r || r->faceDataCopied || r->faceDataOwn != r->faceData) return;
  auto* own = static_cast<float*>(memAlloc(r->faceCount * 36));
  if (r->faceData) memcpy(own, r->faceData, size_t(r->faceCount) * 36);
  else r->faceData = own;
  r->faceDataOwn = own;
  r->faceDataCopied = 1;
}

// ---- grid snapping -------------------------------------------------------------------------------

int obSnapToGrid(OBJECT* record, float step, int mode)
{
  // Written as a negation so that a NaN step is refused along with zero and negative ones.
  if (!record || !(step > 0)) return 0;
  if (!obIsGeometry(record)) return 1;
  const FLOAT64VECTOR* origin = trnGetWorldOriginPtr();
  // Vertices are held relative to a world origin; adding it back lines the grid up with absolute
  // coordinates, so pieces edited under different origins still meet.
  double ox = origin ? origin->x : 0, oy = origin ? origin->y : 0;
  OBSTREAM p = obGetEditablePositions(record);
  if (!p.ptr) return 1;
  piMATRIX inverse = kIdentity;
  // If the matrix cannot be inverted, mode 1 falls back to snapping the untransformed coordinates,
  // as there would be no way back from world space.
  bool world = mode == 1 && invertRigid(record->matrix, &inverse);
  int count = record->editCount ? record->editCount : record->vertexCount;
  for (int i = 0; i < count; i++) {
    float* v = reinterpret_cast<float*>(static_cast<char*>(p.ptr) + i * p.stride);
    if (world) transformPoint(record->matrix, v);
    // With a step of 0.5, an origin of 100.2 and a value of 3.27, the sum 103.47 gives
    // floor(207.44) = 207, thus 103.5, and 3.3 is stored. The sum is done in double, since a large
    // origin would cost a float its fraction. Heights are not snapped.
    v[0] = float(std::floor((v[0] + ox) * (1.0 / step) + 0.5) * step - ox);
    v[1] = float(std::floor((v[1] + oy) * (1.0 / step) + 0.5) * step - oy);
    if (world) transformPoint(inverse, v);
  }
  return 1;
}

int obSnapTreeToGrid(OBJECT* record, float step, int mode)
{
  if (!record || !(step > 0)) return 0;
  // Each record is snapped with its own matrix; control records return at once without changes.
  forTree(record, [&](OBJECT* o) { obSnapToGrid(o, step, mode); });
  return 1;
}

int obSnapListToGrid(OBJECT* first, float step, int mode)
{
  if (!first || !(step > 0)) return 0;
  // Takes in the siblings after first as well, where obSnapTreeToGrid stays with one tree.
  forList(first, [&](OBJECT* o) { obSnapToGrid(o, step, mode); });
  return 1;
}
