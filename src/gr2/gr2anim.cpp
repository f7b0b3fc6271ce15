// The third-person soldier module (see gr2anim.h): start and end, the soldier record and its
// models, the packed animation state and its application, the per-frame update, drawing with body
// turning, animation events and footsteps, and corpses.
#include "gr2/gr2anim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#include "app/core/chatsink.h"
#include "app/core/file.h"
#include "app/core/frameclock.h"
#include "app/core/loc.h"
#include "app/core/localplayer.h"
#include "base/base.h"
#include "client/GameClient.h"
#include "client/mapservice.h"
#include "fp/fpdata.h"
#include "fx/fx.h"
#include "fx/fxfootsteps.h"
#include "gr2/gr2model.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "trn/trn.h"
#include "gr2/gr2vehicle.h"
#include "veh/veh.h"
#include "veh/vehanim.h"
#include "fp/fp.h"
#include "fp/fpqueries.h"
#include "fp/fpsoldier.h"

// Indexed by the part number of the soldier's hit model and filled by gr2AnimLoadBodyArmour.
// Values lie from 0 to 10. A part with no line in the table stays at 0 and stops nothing.
float gr2BodyPartArmour[GR2_BODY_PARTS] = {};

namespace {

const char kAnimSource[] = "src/gr2/gr2Anim";

// A vehicle's id for the log, -1 for none.
int vehicleId(vehVehicle* vehicle) {
  GR2_VEHICLE_VIEW view{};
  return gr2ViewVehicle(vehicle, &view) ? view.id : -1;
}
constexpr uint32_t kTrooperObject = 0x400;  // second flag word: a soldier's trooper object
constexpr int kDefaultCorpseDelay = 120000;
const char kBodyArmourFile[] = "gr2Data\\TPS\\bodyarmour.txt";
constexpr size_t kMaxCorpses = 64;
// mirrored() negates one row of the world matrix, which reverses the winding of the triangles.
// Soldiers and corpses are therefore drawn with the first mode, and the second is set again when
// they are done.
constexpr uint32_t kFrontClockwise = 2304, kFrontCounterClockwise = 2305;
constexpr int kSoundKind = 8;  // the priority class of the soldier's sounds at his own model
constexpr int kOnce = 200, kLoop = 201;  // play modes

bool running = false;
// In milliseconds. A negative value keeps bodies for good, because gr2AnimDrawCorpses tests the
// age only when this is 0 or more.
int corpseDelay = kDefaultCorpseDelay;
// The standing, idle, relaxed rifle stance. It animates a new soldier until his first state
// arrives, and later stands in, with weight 999, wherever the stance table has no entry. Null
// outside init and shutdown, or when the tables lack it.
gr2BlendedAnimation* fallbackBlend = nullptr;
// Released records wait here for gr2AnimCreateModel, which zeroes a record before using it again.
// gr2AnimShutdown deletes them.
std::deque<gr2AnimModel*> freeRecords;

// A body left behind by gr2AnimMakeCorpse. It owns its soldier record until gr2AnimReleaseModel
// takes it back. The position is kept in world coordinates as doubles, and the matrix gets its
// translation anew on each draw, because the drawing origin can move while the body lies there.
struct Corpse {
  gr2AnimModel* model;
  piMATRIX matrix;
  double position[3];
  int time;
  int material;
};
std::vector<Corpse> corpses;

[[noreturn]] void animFatal(const char* message) { sysExitProgram(kAnimSource, 0, message); }

int now() { return int(gr2GameMilliseconds()); }
float randomRand() { return float(std::rand()) / float(RAND_MAX); }
float (*randomSource)() = randomRand;
// A random number in [0, 1] (a source may give 1 itself).
float random01() { return randomSource(); }
// One of count choices, drawn truncated; a draw of 1 takes the last.
int pick(int count) { return std::clamp(int(float(count) * random01()), 0, count - 1); }

// The gate from an object to its soldier record. A missing object, an empty binding and a record
// waiting in the free list all give null, so the functions below need one null test.
gr2AnimModel* recordOf(const OBJECT* object) {
  auto* m = object ? static_cast<gr2AnimModel*>(object->animBinding) : nullptr;
  return m && m->inUse ? m : nullptr;
}

// ---- models ------------------------------------------------------------------------------------

gr2Model* load(const char* name, gr2Model* skeletonOwner) {
  if (!name || !*name) return nullptr;
  return gr2LoadModel(name, skeletonOwner, nullptr, 1, -1);
}

// A model hung by its bone on a bone of the skeleton; a failed attachment is logged and the model
// is released (left undrawn).
gr2Model* loadAttached(const char* name, const char* bone, gr2Model* skeleton, const char* hand, const char* what) {
  // Without a bone name the model is returned loaded but unattached. Null means the model is
  // missing or its attachment failed, and the drawing code skips null models.
  gr2Model* m = load(name, nullptr);
  if (!m || !bone || !*bone) return m;
  if (!gr2AttachModel(m, bone, skeleton, hand)) {
    std::fprintf(stderr, "%s (%s)\n", what, name);
    gr2ReleaseModel(m);
    return nullptr;
  }
  return m;
}

// The order of the tests matters. Slots 8 and 9 decide by themselves whatever weapon number they
// hold, then four weapon numbers get fixed classes, and the data table answers for the rest.
// Weapon 19 in slot 3 gives class 9, while weapon -1 there gives the empty class.
int weaponClass(int slot, int weapon) {
  if (slot == 9) return TPS_WEAPONTYPE_BINOCULARS;
  if (slot == 8) return TPS_WEAPONTYPE_MAP;
  if (weapon == 17 || weapon == 19) return 9;
  if (weapon == 18) return 10;
  if (weapon == 27) return 11;
  if (weapon < 0 || weapon >= NUM_WEAPONS) return TPS_WEAPONTYPE_EMPTY;
  return fpTPSConvertWeaponTypes(fpFPSWeaponDataTable[weapon].weaponType);
}

const fpTPSWeaponMount* mountOf(int cls) {
  return cls >= 0 && cls < TPS_NUM_WEAPONTYPES ? &fpTPSWeaponMounts[cls] : nullptr;
}

// Checks all four indices, so callers may pass computed points such as 11 + v. Null means either
// an index out of range or an entry without a blend, and callers treat both alike.
gr2BlendedAnimation* stance(int pose, int move, int cls, int point) {
  if (pose < 0 || pose >= TPS_NUM_POSETYPES || move < 0 || move >= TPS_NUM_MOVETYPES || cls < 0 ||
      cls >= TPS_NUM_WEAPONTYPES || point < 0 || point >= TPS_NUM_POINTTYPES)
    return nullptr;
  return fpTPSBlends[pose][move][cls][point];
}

// The special body wins over the alternate one, and that over the ordinary one. A body that did
// not load falls through to the next choice. The special body has one model for all detail levels.
gr2Model* currentBody(const gr2AnimModel* m) {
  const int l = std::clamp(m->detailLevel, 0, GR2_ANIM_LODS - 1);
  if ((m->bodyFlags & GR2_BODY_SPECIAL) && m->specialBody) return m->specialBody;
  if ((m->bodyFlags & GR2_BODY_ALTERNATE) && m->altBody[l]) return m->altBody[l];
  return m->body[l];
}
// Null before the first state, while the slot is still -1. A missing alternate model does not fall
// back to the ordinary one, so nothing is drawn in the hand then.
gr2Model* currentWeapon(const gr2AnimModel* m) {
  if (m->currentSlot < 0 || m->currentSlot >= GR2_ANIM_SLOTS) return nullptr;
  const int l = std::clamp(m->detailLevel, 0, GR2_ANIM_LODS - 1);
  return m->alternateWeapon ? m->altWeapon[m->currentSlot][l] : m->weapon[m->currentSlot][l];
}
// stowedWeapon is 0 for nothing stowed, 1 for slot 0's ordinary model and 2 for its alternate
// model, as set by stow().
gr2Model* stowedModel(const gr2AnimModel* m) {
  const int l = std::clamp(m->detailLevel, 0, GR2_ANIM_LODS - 1);
  if (m->stowedWeapon == 1) return m->weapon[0][l];
  if (m->stowedWeapon == 2) return m->altWeapon[0][l];
  return nullptr;
}

// Handles from 1 up are playing sounds. The name is cleared with the handle, because
// gr2AnimUpdateSoldier compares names to decide whether a new loop must start.
void stopMovementSound(gr2AnimModel* m) {
  if (m->movementSound >= 1) fxSoundRelease(m->movementSound);
  m->movementSound = -1;
  m->movementSoundName = nullptr;
}

// Called with the record when the loop ends by itself, so it forgets the handle without releasing
// it. The handle of -1 makes the next gr2AnimUpdateSoldier choose a sound again. The record must
// stay valid while the sound plays, which is why releasing it stops the sound first.
void soundEnded(void* data) {
  auto* m = static_cast<gr2AnimModel*>(data);
  m->movementSound = -1;
  m->movementSoundName = nullptr;
}

// An emote of a named soldier of the own side near the local player shows in the chat: his name,
// a space and the emote's text, in green. Upper-body (combat) emotes reach as far as
// emoteCombatMaxDistance, full-body emotes as far as emoteFullBodyMaxDistance.
void announceEmote(const gr2AnimModel* m, int emote) {
  vehVehicle* const local = localPlayer().vehicle;
  GR2_VEHICLE_VIEW mine{}, his{};
  if (!local || !m->owner || m->owner == local || !gr2ViewVehicle(local, &mine)) return;
  if (!gr2ViewVehicle(m->owner, &his) || !his.handle[0] || his.side != mine.side) return;
  const GR2_VEHICLE_VIEW* v = &his;
  // Emotes 1 to 6 are the upper-body ones and 7 to 14 the full-body ones. The text numbers follow:
  // emote 1 reads 11099 + 1 = 11100, and emote 7 reads 10993 + 7 = 11000.
  const bool combat = emote <= 6;
  const double limit = combat ? fpTPSParams.emoteCombatMaxDistance : fpTPSParams.emoteFullBodyMaxDistance;
  double d2 = 0;
  for (int k = 0; k < 3; ++k) d2 += (v->position[k] - mine.position[k]) * (v->position[k] - mine.position[k]);
  // Both sides are squared, which saves the square root.
  if (d2 > limit * limit) return;
  const wchar_t* text = locGetString(combat ? 11099 + emote : 10993 + emote);
  if (!text) return;
  std::wstring line;
  // The name is widened byte by byte through unsigned char, so bytes above 127 do not turn
  // negative. The loop ends at the terminator or at the end of the buffer.
  for (const char* c = v->handle; *c && c < v->handle + v->handleSize; ++c) line += wchar_t(static_cast<unsigned char>(*c));
  line += L' ';
  line += text;
  chatWideFull(line.c_str(), 0xFF00FF00u);
  if (combat) fpFPSProcessTPSEmote(v->chatHandle, emote - 1);
}

// Draws the pieces of the soldier visible at his detail level.
void drawThirdPersonModel(const gr2AnimModel* m) {
  if (gr2Model* body = currentBody(m)) gr2DrawModel(body);
  if (gr2Model* weapon = currentWeapon(m); weapon && !m->weaponHidden) gr2DrawModel(weapon);
  if (gr2Model* stowed = stowedModel(m)) gr2DrawModel(stowed);
  if (m->parachute && !m->parachuteHidden) gr2DrawModel(m->parachute);
}

bool isOwn(const gr2AnimModel* m) { return m->owner && m->owner == localPlayer().vehicle; }

// The soldier's three aim values, each -1..1: the pitch of the first aim pair, its sideways value,
// and the pitch of the second pair. The own soldier's come from his physics model's aim controls,
// which the own-state record sends; another soldier's are the pairs received for him.
bool soldierAim(const gr2AnimModel* m, bool own, double out[3]) {
  if (own) {
    return gr2ModelAim(localPlayer().model, out);
  }
  GR2_VEHICLE_VIEW view{};
  if (!gr2ViewVehicle(m->owner, &view)) return false;
  for (int k = 0; k < 3; ++k) out[k] = view.aim[k];
  return true;
}

// Stowing on a slot change: slot 0's weapon goes to its mount on the body, or back to the hand.
void stow(gr2AnimModel* m, int newSlot) {
  // The mount follows slot 0's class, whichever slot is being chosen, since only that slot's
  // weapon is carried on the body. For a mortar the alternate model is the one stowed.
  const int cls = gr2AnimSlotClass(m, 0);
  const char* mount = "ftmount2";
  int kind = 1;
  if (cls == TPS_WEAPONTYPE_RIFLE) mount = "riflemount";
  else if (cls == TPS_WEAPONTYPE_SMG) mount = "smgmount";
  else if (cls == TPS_WEAPONTYPE_GRENADE || cls == TPS_WEAPONTYPE_KNIFE) mount = "beltmount";
  else if (cls == TPS_WEAPONTYPE_MORTAR) kind = 2;
  const fpTPSWeaponMount* hold = mountOf(cls);
  if (newSlot == 0 && m->stowedWeapon) {
    // Every detail level is moved back to the hand, as the level drawn can change on a later frame
    // without another slot change.
    for (int l = 0; l < GR2_ANIM_LODS; ++l) {
      gr2Model* w = m->stowedWeapon == 2 ? m->altWeapon[0][l] : m->weapon[0][l];
      if (w && hold && hold->weaponBone) gr2AttachModel(w, hold->weaponBone, m->skeleton, hold->handBone);
    }
    m->stowedWeapon = 0;
  } else if (newSlot != 0 && !m->stowedWeapon) {
    for (int l = 0; l < GR2_ANIM_LODS; ++l) {
      gr2Model* w = kind == 2 ? m->altWeapon[0][l] : m->weapon[0][l];
      // A weapon goes on the body only if its model has the StowedAttach bone. One level attached
      // is enough to set the flag; if none attaches, the flag stays 0 and no stowed weapon is
      // drawn.
      if (w && gr2HasBone(w, "StowedAttach") && gr2AttachModel(w, "StowedAttach", m->skeleton, mount))
        m->stowedWeapon = kind;
    }
  }
}

}  // namespace

// ---- start and end -------------------------------------------------------------------------------

int gr2AnimParseBodyArmour(const char* text, size_t size, float out[GR2_BODY_PARTS], int* bad) {
  // Works line by line on a buffer that needs no terminator. The result counts accepted lines, not
  // distinct parts: a part given twice counts twice and keeps its last value. Blank and comment
  // lines count neither as given nor as refused.
  int given = 0, refused = 0;
  if (out) std::fill(out, out + GR2_BODY_PARTS, 0.0f);
  for (size_t at = 0; text && out && at < size;) {
    size_t end = at;
    while (end < size && text[end] != '\n') ++end;
    char line[256];
    const size_t length = end - at;
    // The buffer holds 255 characters and the terminator. A longer line is refused whole rather
    // than cut, because a cut line could still read as a valid pair.
    const bool tooLong = length >= sizeof line;
    std::memcpy(line, text + at, tooLong ? 0 : length);
    line[tooLong ? 0 : length] = 0;
    at = end + 1;
    if (tooLong) {
      ++refused;
      continue;
    }
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    const char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
    if (!*p) continue;
    // "part armour": a part of the table and a finite armour from 0 to 10, nothing after them.
    char* next = nullptr;
    const long part = std::strtol(p, &next, 10);
    // strtol leaves next at p when it finds no digits, so a line starting with a word is refused
    // here instead of being read as part 0.
    const bool partOk = next != p && part >= 0 && part < GR2_BODY_PARTS;
    p = next;
    const double value = partOk ? std::strtod(p, &next) : 0.0;
    // strtod also accepts texts such as "nan" and "inf", hence the test for a finite value beside
    // the range.
    const bool valueOk = partOk && next != p && std::isfinite(value) && value >= 0 && value <= 10;
    p = next;
    while (valueOk && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    // Anything but white space after the armour refuses the line: "3 1.5" can pass, "3 1.5 x"
    // cannot.
    if (!valueOk || *p) {
      ++refused;
      continue;
    }
    out[part] = float(value);
    ++given;
  }
  if (bad) *bad = refused;
  return given;
}

int gr2AnimLoadBodyArmour(const char* path) {
  // Cleared before the file is opened, so a missing table leaves zeros and not the values of an
  // earlier load.
  std::fill(std::begin(gr2BodyPartArmour), std::end(gr2BodyPartArmour), 0.0f);
  const int handle = path ? fileOpen(path) : -1;
  if (handle < 0) {
    std::printf("[gr2AnimInit] no body armour table %s: soldiers' parts stop nothing\n", path ? path : "");
    return 0;
  }
  std::string text;
  char chunk[4096];
  // Reading stops at the end of the file, at an error, or once a mebibyte has been gathered. Lines
  // beyond that point are not parsed.
  for (int n; (n = fileRead(handle, chunk, int(sizeof chunk))) > 0 && text.size() < (1u << 20);)
    text.append(chunk, size_t(n));
  fileClose(handle);
  int bad = 0;
  const int given = gr2AnimParseBodyArmour(text.data(), text.size(), gr2BodyPartArmour, &bad);
  if (bad) std::fprintf(stderr, "gr2AnimInit: %s: %d lines are no \"part armour\" pair and are skipped\n", path, bad);
  return given;
}

// Returns 1 at once if the module already runs, so gr2AnimCreateModel may call it on demand. The
// data tables must be loaded before the fallback stance is looked up in them. If the casings fail,
// the tables and the model library are freed again and the module stays stopped.
int gr2AnimInit() {
  if (running) return 1;
  // The tables load what the data holds; a missing model, animation or blend is a log line and
  // leaves its entry empty.
  fpTPSLoadData();
  gr2Init();
  fallbackBlend = stance(TPS_POSETYPE_STAND, TPS_MOVETYPE_IDLE, TPS_WEAPONTYPE_RIFLE, TPS_POINTTYPE_RELAXED);
  // The shell casings the soldiers' weapons throw.
  if (!fpLoadCasings()) {
    std::printf("[gr2AnimInit] the shell casings cannot be made\n");
    fpTPSFreeData();
    gr2Shutdown();
    return 0;
  }
  running = true;
  corpseDelay = kDefaultCorpseDelay;
  const char* delay = ArenaDescription::Get("dead_body_delay");
  // atoi gives 0 for text that is no number, so both "0" and a bad entry keep the default of
  // 120000 ms. A negative entry is accepted and keeps bodies for good.
  if (delay && std::atoi(delay) != 0) corpseDelay = std::atoi(delay);
  int bones = 0;
  gr2LoadModel(fpTPSSkeletonName, nullptr, &bones, 0, -1);
  std::printf("[gr2AnimInit] soldier skeleton of %d bones\n", bones);
  // What each part of the soldier's hit model stops of a round.
  std::printf("[gr2AnimInit] body armour for %d parts\n", gr2AnimLoadBodyArmour(kBodyArmourFile));
  return 1;
}

void gr2AnimShutdown() {
  if (!running) return;
  // The corpses go first, while the model library still runs. Their release puts the records on
  // the free list, so that list is deleted after this loop. Clearing the running flag lets the
  // next gr2AnimCreateModel start the module again.
  for (Corpse& c : corpses) gr2AnimReleaseModel(c.model);
  corpses.clear();
  fpTPSFreeData();
  gr2Shutdown();
  fpFreeCasings();
  for (gr2AnimModel* m : freeRecords) delete m;
  freeRecords.clear();
  fallbackBlend = nullptr;
  running = false;
}

int gr2AnimCorpseDelay() { return corpseDelay; }
int gr2AnimCorpseCount() { return int(corpses.size()); }

// ---- the record ------------------------------------------------------------------------------------

int gr2AnimSlotClass(const gr2AnimModel* m, int slot) {
  if (!m || slot < 0 || slot >= GR2_ANIM_SLOTS) return TPS_WEAPONTYPE_EMPTY;
  return weaponClass(slot, m->slotWeapon[slot]);
}

gr2AnimModel* gr2AnimGetModel(const OBJECT* object) { return recordOf(object); }

OBJECT* gr2AnimCreateTrooperObject(vehVehicle* vehicle, const vehType* type) {
  OBJECT* root = obNewObject();
  if (!root) return nullptr;
  std::snprintf(root->name, sizeof root->name, "trooperObject");
  // The object's sphere follows its matrix: 2 m round a point a metre above his feet (the drawing
  // frame's vertical axis points down), for the view's culling.
  root->flags = OBJECT_VISIBLE | OBJECT_USERDRAW | OBJECT_USEMATRIX;
  root->flags2 |= kTrooperObject;
  root->drawFn = gr2AnimDrawSoldier;
  const float box[6] = {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 2.0f};
  std::memcpy(root->box, box, sizeof box);
  root->centre[2] = -1.0f;
  // The square of the 2 m radius.
  root->cornerMaxSq = 4.0f;
  if (OBJECT* lod = obNewObject()) {
    std::snprintf(lod->name, sizeof lod->name, "lod1");
    obAddChild(root, lod);
  }
  gr2AnimCreateModel(vehicle, type, root);
  static bool logged = false;
  if (!logged) {
    logged = true;
    std::printf("[gr2AnimCreateTrooperObject] the first soldier's trooper object is made (vehicle %d)\n",
                vehicleId(vehicle));
  }
  return root;
}

// Builds a soldier's record, binds it to the object and loads his models. It returns 1 even if
// models are missing, since the null pointers are then skipped in drawing; 0 means there was no
// object. A record from the free list is preferred to a new one.
int gr2AnimCreateModel(vehVehicle* vehicle, const vehType* type, OBJECT* object) {
  if (!object) return 0;
  if (!running) gr2AnimInit();
  gr2AnimModel* m;
  if (!freeRecords.empty()) {
    m = freeRecords.back();
    freeRecords.pop_back();
  } else {
    m = new (std::nothrow) gr2AnimModel;
    if (!m) animFatal("gr2AnimCreateModel: Failed to allocate memory for animModel");
  }
  // A reused record still holds the last soldier's values. After the clearing, the fields whose
  // starting value is not 0 are set one by one, such as the sound handle here and the slot further
  // down.
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->movementSound = -1;
  object->animBinding = m;
  m->owner = vehicle;
  m->inUse = 1;
  int32_t kind = 0;
  uint32_t para = 0;
  // Fills in the weapon of each slot and the soldier's kind. A kind out of range becomes 0, since
  // it indexes the mesh table below.
  fpFPSApplyLoadout(vehicle, gr2TypeNumber(type), 1, m->slotWeapon, &kind, nullptr, &para);
  if (kind < 0 || kind >= NUM_INFANTRY_TYPES) kind = 0;
  m->kind = kind;

  // The skeleton comes first because the bodies and the hit model are loaded on it and the weapons
  // and parachute are hung from its bones.
  m->skeleton = load(fpTPSSkeletonName, nullptr);
  m->hit = load(fpTPSDamageModelName, m->skeleton);
  for (int l = 0; l < GR2_ANIM_LODS; ++l) m->body[l] = load(fpTPSSoldierMeshes[kind][l], m->skeleton);
  if (kind >= BRITISH_PARA_PACK && kind <= FRENCH_PARA_PACK) {
    m->parachute = loadAttached(fpTPSParachuteModelName, "chute_attach", m->skeleton, "ftmount2",
                                "Failed to attach chute to TPS!");
    // The three para kinds lie in the same order in each of the three ranges, so the offset from
    // the first carries over. The second kind with a pack gets the second body without one as its
    // alternate.
    const int alt = kind - BRITISH_PARA_PACK + BRITISH_PARA_NOPACK;
    for (int l = 0; l < GR2_ANIM_LODS; ++l) m->altBody[l] = load(fpTPSSoldierMeshes[alt][l], m->skeleton);
    m->specialBody = load(fpTPSSoldierMeshes[kind - BRITISH_PARA_PACK + BRITISH_PARA_PACK_SELF][0], m->skeleton);
  }
  // All slots are loaded now at all detail levels, so a weapon change later is a matter of
  // choosing pointers. Slots with no weapon or a number out of range keep null models.
  for (int s = 0; s < GR2_ANIM_SLOTS; ++s) {
    const int w = m->slotWeapon[s];
    if (w < 0 || w >= NUM_WEAPONS || w == NO_WEAPON) continue;
    const fpTPSWeaponMount* mount = mountOf(weaponClass(s, w));
    const char* bone = mount ? mount->weaponBone : nullptr;
    const char* hand = mount ? mount->handBone : nullptr;
    for (int l = 0; l < GR2_ANIM_LODS; ++l) {
      m->weapon[s][l] = loadAttached(fpTPSWeaponModels[w][l], bone, m->skeleton, hand, "Failed to attach weapon to TPS!");
      m->altWeapon[s][l] = loadAttached(fpTPSAltWeaponModels[w][l], bone, m->skeleton, hand,
                                        "Failed to attach alternate weapon to TPS!");
    }
  }
  m->point = TPS_POINTTYPE_RELAXED;
  // No slot yet. gr2AnimSetState takes -1 as a sign that the first state must be applied in full,
  // even if it equals the zeroed fields.
  m->currentSlot = -1;
  m->parachuteHidden = 1;
  m->playbackRate = 1;
  // Elements 0 to 2 are the current aim and 3 to 5 the targets it moves towards. Both run from 0
  // to 1, so 0.5 is straight ahead.
  for (int i = 0; i < 3; ++i) m->aim[i] = m->aim[3 + i] = 0.5f;
  if (m->skeleton && fallbackBlend) {
    gr2StartBlendedAnimation(m->skeleton, fallbackBlend, 1);
    gr2BlendSetEaseIn(m->skeleton, fallbackBlend, 0);
    gr2BlendEaseOut(m->skeleton, fallbackBlend, 0.1f);
    gr2BlendSetWeight(m->skeleton, fallbackBlend, 1);
  }
  // The callback gets the object and not the record, so gr2AnimEventHandler looks the record up
  // each time and finds none once the object has been unbound.
  gr2SetEventCallback(m->skeleton, object, gr2AnimEventHandler);
  std::printf("[gr2AnimCreateModel] soldier of kind %d with %s\n", kind, m->body[0] ? "his body" : "no body");
  return 1;
}

// Puts the face that goes with the name on the bodies of three detail levels. With no world
// connection the kind and the unit number are passed as 0. A para's alternate body uses the kind
// without a pack, 9 plus his offset among the para kinds.
void gr2AnimApplyFaces(OBJECT* object, const char* name) {
  gr2AnimModel* m = recordOf(object);
  if (!m || !name || !*name) return;
  GameClient* client = GameClient::Instance();
  const bool online = client && client->GetWorldConnection() >= 0;
  GR2_VEHICLE_VIEW owner{};
  const int unit = online && gr2ViewVehicle(m->owner, &owner) ? owner.unitNumber : 0;
  for (int l = 0; l < 3; ++l) {
    gr2ApplyFace(m->body[l], online ? m->kind : 0, 1, name, unit);
    int altKind = m->kind;
    if (altKind >= BRITISH_PARA_PACK && altKind <= FRENCH_PARA_PACK) altKind = 9 + (altKind - BRITISH_PARA_PACK);
    gr2ApplyFace(m->altBody[l], online ? altKind : 0, 1, name, unit);
  }
}

// The sound stops first, because its end callback holds this record. Each pointer is nulled as its
// model is released, and the skeleton goes last since the other models were loaded on it. The
// record then waits on the free list with inUse cleared, and the caller must not use it further.
void gr2AnimReleaseModel(gr2AnimModel* m) {
  if (!m) return;
  stopMovementSound(m);
  for (gr2Model*& model : m->body) gr2ReleaseModel(std::exchange(model, nullptr));
  for (gr2Model*& model : m->altBody) gr2ReleaseModel(std::exchange(model, nullptr));
  for (auto& slot : m->weapon)
    for (gr2Model*& model : slot) gr2ReleaseModel(std::exchange(model, nullptr));
  for (auto& slot : m->altWeapon)
    for (gr2Model*& model : slot) gr2ReleaseModel(std::exchange(model, nullptr));
  gr2ReleaseModel(std::exchange(m->specialBody, nullptr));
  gr2ReleaseModel(std::exchange(m->parachute, nullptr));
  gr2ReleaseModel(std::exchange(m->hit, nullptr));
  gr2ReleaseModel(std::exchange(m->skeleton, nullptr));
  m->inUse = 0;
  freeRecords.push_back(m);
}

// Unpacks the state word and hands the parts to gr2AnimSetState. The lean is stored here because
// that function has no parameter for it; gr2AnimDrawSoldier reads it. Returns 0 only if the object
// has no soldier record.
int gr2AnimSetStateBits(OBJECT* object, uint32_t word) {
  gr2AnimModel* m = recordOf(object);
  if (!m) return 0;
  m->stateWord = word;
  gr2AnimState s{};
  gr2AnimUnpackState(word, &s);
  m->lean = s.lean;
  gr2AnimSetState(object, m->detailLevel, s.pose, s.moveType, s.point, s.slot, s.death, s.emote, s.altWeapon,
                  s.chuteOpen, s.freeFall, s.altBody);
  return 1;
}

// ---- the state ---------------------------------------------------------------------------------

namespace {

void playStance(gr2Model* sk, gr2BlendedAnimation* b, float in, float out) {
  if (sk && b) gr2PlayBlendedAnimation(sk, b, in, out, 1);
}

// The aim blends of points 0 and 1, weighted by the aim values: started with the fades given when
// play is set, else only re-weighted (the per-frame update). A thrower's (class 4) aim blends play
// once: his throw does not loop.
void setAimWeights(gr2AnimModel* m, int pose, int move, int cls, float in, float out, bool play) {
  gr2Model* sk = m->skeleton;
  const bool thrower = cls == TPS_WEAPONTYPE_GRENADE;
  // A thrower's weights are 99 times the usual ones, the same size as the reload's weight in
  // gr2AnimSetState.
  const float scale = thrower ? 99.0f : 1.0f;
  // Where the entry has four corner blends, the two aim values of the second and third elements
  // weight them bilinearly, so the weights sum to 1. With 0.75 and 0.25 they are 0.5625, 0.1875,
  // 0.1875 and 0.0625.
  if (stance(pose, move, cls, TPS_POINTTYPE_UP_LEFT)) {
    const float a = m->aim[1], b = m->aim[2];
    const float w[4] = {a * (1 - b), a * b, (1 - a) * (1 - b), b * (1 - a)};
    for (int i = 0; i < 4; ++i) {
      gr2BlendedAnimation* e = stance(pose, move, cls, TPS_POINTTYPE_UP_LEFT + i);
      if (play) playStance(sk, e, in, out);
      gr2BlendSetWeight(sk, e, w[i]);
    }
    return;
  }
  const float wv = m->aim[0];
  if (stance(pose, move, cls, TPS_POINTTYPE_MIDDLE)) {
    float up, down, mid;
    // With a middle blend the pitch mixes two neighbours and the third gets 0. A pitch of 0.75
    // gives up 0.5 and middle 0.5; 0.25 gives down 0.5 and middle 0.5; 0.5 gives the middle alone.
    if (wv >= 0.5f) {
      up = 2 * wv - 1;
      down = 0;
      mid = 1 - up;
    } else {
      up = 0;
      down = 1 - 2 * wv;
      mid = 1 - down;
    }
    m->aim[6] = up * scale;
    m->aim[7] = down * scale;
    m->aim[8] = mid * scale;
    const int points[3] = {TPS_POINTTYPE_UP, TPS_POINTTYPE_MIDDLE, TPS_POINTTYPE_DOWN};
    const float weights[3] = {up * scale, mid * scale, down * scale};
    for (int i = 0; i < 3; ++i) {
      gr2BlendedAnimation* e = stance(pose, move, cls, points[i]);
      if (play) playStance(sk, e, in, out);
      gr2BlendSetWeight(sk, e, weights[i]);
      gr2BlendSetSpeed(sk, e, m->playbackRate);
      if (thrower) {
        // All but the base animation of each entry once; started at once, up and mid easing out
        // over a second.
        gr2BlendSetSecondaryLoopCount(sk, e, 1);
        if (play) {
          gr2BlendSetEaseIn(sk, e, 0);
          if (points[i] != TPS_POINTTYPE_DOWN) gr2BlendSetEaseOut(sk, e, 1);
        }
      }
    }
    return;
  }
  // Without a middle blend, up and down share the weight directly: a pitch of 0.75 gives 0.75 and
  // 0.25.
  gr2BlendedAnimation* up = stance(pose, move, cls, TPS_POINTTYPE_UP);
  gr2BlendedAnimation* down = stance(pose, move, cls, TPS_POINTTYPE_DOWN);
  if (play) {
    playStance(sk, up, in, out);
    playStance(sk, down, in, out);
  }
  gr2BlendSetWeight(sk, up, wv * scale);
  gr2BlendSetWeight(sk, down, (1 - wv) * scale);
  gr2BlendSetSpeed(sk, up, m->playbackRate);
  gr2BlendSetSpeed(sk, down, m->playbackRate);
  if (thrower) {
    for (gr2BlendedAnimation* e : {up, down}) {
      gr2BlendSetLoopCount(sk, e, 1);
      if (play) {
        gr2BlendSetEaseIn(sk, e, 0);
        gr2BlendSetEaseOut(sk, e, 1);
      }
    }
  }
}

}  // namespace

// Turns a requested state into playing blends. The request is first adjusted by slot, turning,
// weapon, fire snap and parachute, then compared with the stored state, and only a real change
// fades the old blends and starts new ones. The old state is stored over late, in step 15, because
// the prone transitions and the stowing compare against it. Returns 0 without a record and 1
// otherwise, also when a value out of range ended the call.
int gr2AnimSetState(OBJECT* object, int detailLevel, int pose, int move, int point, int slot, int death, int emote,
                    int altWeapon, int chuteOpen, int freeFall, int altBody) {
  (void)detailLevel;
  gr2AnimModel* m = recordOf(object);
  if (!m) return 0;
  // 1. The slot; values out of range end the call.
  bool forced = false;
  // A slot of 9999 asks for slot 0 and a full reapplication. The first state of a soldier is
  // forced in the same way but keeps its slot if that is in range.
  if (slot == 9999 || m->currentSlot == -1) {
    if (slot == 9999 || slot < 0 || slot >= GR2_ANIM_SLOTS) slot = 0;
    forced = true;
  }
  // These bounds guard the table lookups further down. Death 5 is refused from callers; step 6
  // sets it itself after this test.
  if (emote < 0 || emote >= 15 || death < 0 || death >= 5 || point < 0 || point >= 19 || move < 0 || move >= 14 ||
      pose < 0 || pose >= 6 || slot < 0 || slot >= GR2_ANIM_SLOTS)
    return 1;
  int cls = gr2AnimSlotClass(m, slot);
  // 2. Backwards and turning.
  const bool turning = m->turnState == 2 || m->turnState == 4 || m->turnState == 5;
  // The flag must be set before the move type is replaced below. The backward walk shows a forward
  // animation, and gr2AnimUpdateSoldier reads this flag to play it at a negative rate.
  if (move == TPS_MOVETYPE_BACKWARD || turning)
    m->bodyFlags |= GR2_BODY_BACKWARDS;
  else
    m->bodyFlags &= ~GR2_BODY_BACKWARDS;
  if ((move == TPS_MOVETYPE_BACKWARD || m->turnState != 0) && move != TPS_MOVETYPE_FORWARD_AIM) {
    if (pose == TPS_POSETYPE_STAND) move = TPS_MOVETYPE_WALK;
    else if (pose == TPS_POSETYPE_CROUCH) move = TPS_MOVETYPE_FORWARD;
  }
  // 3. Point adjustments.
  if (slot == 8 || slot == 9) point = TPS_POINTTYPE_RELAXED;
  if ((cls == TPS_WEAPONTYPE_RIFLE || cls == TPS_WEAPONTYPE_RIFLE_GRENADE) && altWeapon && point == 5) point = 6;
  if (pose == TPS_POSETYPE_STAND && point == 1 && mountOf(cls) && mountOf(cls)->hold) {
    static const int keeps[] = {1, 3, 10, 11, 12, 13};
    // A weapon with the hold mark is lowered unless the move type is one of these. The fire snap
    // in step 5 can raise it again, so this has to come before it.
    if (std::find(std::begin(keeps), std::end(keeps), move) == std::end(keeps)) point = TPS_POINTTYPE_RELAXED;
  }
  // 4. Alternate weapon and body.
  m->alternateWeapon = altWeapon;
  m->bodyFlags = altBody ? (m->bodyFlags | GR2_BODY_ALTERNATE) : (m->bodyFlags & ~GR2_BODY_ALTERNATE);
  // 5. The fire snap of a remote soldier: his weapon comes up before a shot shows and stays up
  // while he keeps firing.
  const fpTPSWeaponMount* held = mountOf(cls);
  // raiseStart is set on the first pass. When the snap-up time is over, the shot shows and the
  // hold time starts. With a hold of 1 s and a lowering of 0.5 s, raised drops 1000 ms after the
  // last shot and aiming ends once 1500 ms are exceeded.
  if (m->aiming && (m->pose == TPS_POSETYPE_CROUCH || (m->pose == TPS_POSETYPE_STAND && held && held->hold))) {
    const int t = now();
    const int holdMs = int(fpTPSParams.fireHoldTime * 1000), downMs = int(fpTPSParams.fireSnapDownTime * 1000);
    if (m->raiseStart < 0) m->raiseStart = t;
    if (m->pose == TPS_POSETYPE_CROUCH) {
      if (m->lastShotHeld >= 0 && t - m->lastShotHeld >= holdMs) {
        m->raised = 0;
        if (t - m->lastShotHeld > holdMs + downMs) m->aiming = 0;
      }
    } else if (m->lastShotHeld < 0 || t - m->lastShotHeld < holdMs) {
      point = TPS_POINTTYPE_DOWN;
    } else {
      point = TPS_POINTTYPE_RELAXED;
      m->raised = 0;
      if (t - m->lastShotHeld > holdMs + downMs) m->aiming = 0;
    }
    // raiseDone lets this run once per snap. It is set after the call on the owner and raised
    // before it, so gr2AnimIsFireSnapReady answers yes during that call.
    if (t - m->raiseStart > int(fpTPSParams.fireSnapUpTime * 1000) && !m->raiseDone) {
      // The weapon is up: the deferred shot shows now, through the owner's fire display.
      m->raised = 1;
      if (m->owner) vehUpdateWeaponFire(m->owner);
      m->raiseDone = 1;
      m->lastShotHeld = t;
    }
  }
  // 6. Free fall and the open parachute.
  if (freeFall || chuteOpen) {
    // Under a parachute the stance is reduced to pose 0, move 0 and empty hands, and the point
    // tells falling from hanging. An open parachute overrides free fall if both are given.
    if (death) death = 5;  // the parachutist's own death
    cls = TPS_WEAPONTYPE_EMPTY;
    pose = move = emote = 0;
    m->bodyFlags &= ~GR2_BODY_SPECIAL;
    if (freeFall) point = TPS_POINTTYPE_READY;
    if (chuteOpen) {
      m->parachuteHidden = 0;
      point = TPS_POINTTYPE_RELOAD;
      if (isOwn(m) && !fpFPSIsOwnModelVisible()) m->bodyFlags |= GR2_BODY_SPECIAL;
    } else {
      m->parachuteHidden = 1;
    }
  } else {
    m->parachuteHidden = 1;
  }
  // 7. The per-frame update.
  gr2AnimUpdateSoldier(object, isOwn(m));
  gr2Model* sk = m->skeleton;
  // 8. Unchanged state.
  if (pose == m->pose && move == m->moveType) {
    const bool sameRest = slot == m->currentSlot && death == m->death && emote == m->emote &&
                          chuteOpen == ((m->bodyFlags & GR2_BODY_CHUTE_OPEN) != 0) &&
                          freeFall == ((m->bodyFlags & GR2_BODY_FREEFALL) != 0);
    if (point == m->point && sameRest && !forced) return 1;
    // A request for the relaxed point does not cut short an idle variant, points 11 to 18, that is
    // still playing. The variants are chosen locally, so a caller may go on asking for relaxed.
    if (point != m->point && point == TPS_POINTTYPE_RELAXED && m->point >= 11 && m->point <= 18 &&
        !gr2IsBlendComplete(sk, stance(pose, move, cls, m->point)))
      return 1;
  }
  // 9. Idle variants.
  if (point == TPS_POINTTYPE_RELAXED && !(m->point >= 11 && m->point <= 18)) {
    // Half the time a soldier coming to the relaxed point starts with a variant. The next one is
    // due 5 to 20 seconds later.
    const int variants = fpTPSIdleVariantCounts[pose][cls];
    if (variants > 0 && random01() > 0.5f) {
      const int v = pick(variants);
      if (stance(pose, move, cls, 11 + v)) point = 11 + v;
    }
    m->nextIdleTime = now() + 5000 + int(random01() * 15000);
  }
  // 10. Death.
  if (gr2BlendedAnimation* dying = death ? fpTPSDeaths[std::min(m->pose, TPS_NUM_POSETYPES - 1)][death] : nullptr) {
    // The death animation starts once, and its last frame is held. The return below skips the
    // storing step, so the record keeps the pose he died in, which gr2AnimMakeCorpse needs to find
    // the same blend again.
    if (death != m->death) {
      gr2UpdateModel(sk, 1);
      gr2StopBlendedAnimations(sk, -1);
      gr2PlayBlendedAnimation(sk, dying, 1, 1, 1);
      gr2HoldBlendedAnimation(sk, dying);
      gr2BlendSetLoopCount(sk, dying, 1);
      // One of ten sounds. A draw of 0.5 gives 4.5 and so sound 4; a draw of 1 gives 9.5 and so 9;
      // the clamp guards the ends.
      int which = std::clamp(int(random01() * 10 - 0.5f), 0, 9);
      if (OBJECT* body = vehGetModelRoot(m->owner); body && fpTPSParams.deathSounds[which])
        fpPlayObjectSound(fpTPSParams.deathSounds[which], body, fpTPSParams.deathSoundFMin,
                          fpTPSParams.deathSoundFMax);
      m->death = death;
      std::printf("[gr2AnimSetState] the soldier of vehicle %d dies (%d)\n", vehicleId(m->owner), death);
    }
    return 1;
  }
  // Reached with no death, or with a death for which the table has no blend. The latter goes on to
  // an ordinary stance.
  m->death = death;
  // 11. Emotes: full-body emotes take the whole soldier.
  if (emote >= 7 && emote <= 14 && emote != m->emote) {
    gr2StopBlendedAnimations(sk, -1);
    if (gr2BlendedAnimation* e = fpTPSFullBodyEmotes[emote - 7]) {
      gr2PlayBlendedAnimation(sk, e, 0.4f, 1, 1);
      gr2BlendSetLoopCount(sk, e, 1);
    }
    // The weapon is put out of sight for a full-body emote, and the return keeps the stance blends
    // from starting over it. The stored emote prevents a restart while the same one is requested
    // again.
    m->weaponHidden = 1;
    m->emote = emote;
    announceEmote(m, emote);
    return 1;
  }
  if (emote >= 1 && emote <= 6 && emote != m->emote) {
    const fpTPSWeaponMount* mount = mountOf(cls);
    const int prone = pose == TPS_POSETYPE_PRONE || pose == TPS_POSETYPE_SWIM;
    // The upper-body emote is picked by whether the weapon needs the left hand and whether he lies
    // or swims. It plays once beside the new stance, so the function goes on from here.
    if (gr2BlendedAnimation* e = fpTPSCombatEmotes[emote - 1][mount && mount->leftHand ? 1 : 0][prone]) {
      gr2PlayBlendedAnimation(sk, e, 1, 1, 1);
      gr2BlendSetLoopCount(sk, e, 1);
      gr2HoldBlendedAnimation(sk, e);
      gr2BlendEndAfterLoops(sk, e);
    }
    announceEmote(m, emote);
  }
  // 12. Fades before the new stance: a seated soldier changes at once, an aiming one at the pace
  // of his weapon coming down (or up).
  float in = 1, out = 1;
  const float snapUp = fpTPSParams.fireSnapUpTime, snapDown = fpTPSParams.fireSnapDownTime;
  if (pose == TPS_POSETYPE_SIT) {
    gr2StopBlendedAnimations(sk, 0);
    in = 0;
    out = 0.5f;
  } else if (!m->aiming) {
    gr2StopBlendedAnimations(sk, -1);
  } else if ((pose == TPS_POSETYPE_STAND && point == TPS_POINTTYPE_RELAXED) || pose == TPS_POSETYPE_CROUCH) {
    gr2StopBlendedAnimations(sk, snapDown);
    in = snapDown;
  } else {
    gr2StopBlendedAnimations(sk, snapUp);
    in = snapUp;
    out = snapDown;
  }
  // 13. Prone transitions.
  if (pose == TPS_POSETYPE_PRONE && m->pose != TPS_POSETYPE_PRONE) {
    // The transition plays once beside the new stance and is not held to finish first. It depends
    // on the old pose still being in the record. Leaving prone for any pose but standing or
    // crouching has no transition.
    if (gr2BlendedAnimation* t = stance(TPS_POSETYPE_STAND, TPS_MOVETYPE_TOPRONE, cls, TPS_POINTTYPE_RELAXED)) {
      gr2PlayBlendedAnimation(sk, t, fpTPSParams.toProneInTime, fpTPSParams.toProneOutTime, 1);
      gr2BlendSetLoopCount(sk, t, 1);
      gr2BlendEndAfterLoops(sk, t);
      gr2BlendSetWeight(sk, t, fpTPSParams.toProneWeight);
    }
  } else if (m->pose == TPS_POSETYPE_PRONE && (pose == TPS_POSETYPE_STAND || pose == TPS_POSETYPE_CROUCH)) {
    if (gr2BlendedAnimation* t = stance(TPS_POSETYPE_PRONE, TPS_MOVETYPE_TOSTAND, cls, TPS_POINTTYPE_RELAXED)) {
      gr2PlayBlendedAnimation(sk, t, fpTPSParams.toStandInTime, fpTPSParams.toStandOutTime, 1);
      gr2BlendSetLoopCount(sk, t, 1);
      gr2BlendEndAfterLoops(sk, t);
      gr2BlendSetWeight(sk, t, fpTPSParams.toStandWeight);
    }
  }
  // 14. Stowing.
  if (m->currentSlot >= 0 && slot != m->currentSlot) stow(m, slot);
  // 15. Store.
  m->pose = pose;
  m->moveType = move;
  m->currentSlot = slot;
  m->point = point;
  m->bodyFlags = chuteOpen ? (m->bodyFlags | GR2_BODY_CHUTE_OPEN) : (m->bodyFlags & ~GR2_BODY_CHUTE_OPEN);
  m->bodyFlags = freeFall ? (m->bodyFlags | GR2_BODY_FREEFALL) : (m->bodyFlags & ~GR2_BODY_FREEFALL);
  // Tests the emote that was stored before, so the weapon returns when an emote ends or gives way
  // to another.
  if (m->emote) m->weaponHidden = 0;
  m->emote = emote;
  // 16. The stance blends.
  gr2BlendedAnimation* entry = stance(pose, move, cls, point);
  // From point 2 up a stance is a single blend. Points 0 and 1 are mixed from several blends by
  // the aim and go through setAimWeights.
  if (point >= 2) {
    playStance(sk, entry, in, out);
    // Sitting down (or shifting seated) starts at once.
    if (pose == TPS_POSETYPE_SIT) gr2BlendSetEaseIn(sk, entry, 0);
    if (point == TPS_POINTTYPE_READY) {
      // The reload plays once: lying down the whole entry, otherwise all but its base animation.
      if (pose == TPS_POSETYPE_PRONE)
        gr2BlendSetLoopCount(sk, entry, 1);
      else
        gr2BlendSetSecondaryLoopCount(sk, entry, 1);
      gr2BlendSetWeight(sk, entry, 99);
      gr2BlendSetEaseOut(sk, entry, 1);
    }
    // Idle variants play once, so that gr2IsBlendComplete can report their end to
    // gr2AnimUpdateSoldier.
    if (point >= 11 && point <= 18) gr2BlendSetLoopCount(sk, entry, 1);
  } else {
    setAimWeights(m, pose, move, cls, in, out, true);
  }
  // 17. The fallback.
  if (!entry && fallbackBlend) {
    playStance(sk, fallbackBlend, in, out);
    gr2BlendSetWeight(sk, fallbackBlend, 999);
  }
  return 1;
}

// Lets a caller replace the random numbers behind idle variants and death sounds; null restores
// the standard ones. The source should give values from 0 to 1.
void gr2AnimSetRandomSource(float (*source)()) { randomSource = source ? source : randomRand; }

// Returns 1 if the shot has to wait until the weapon has come up, and 0 if it can show at once. A
// shot with the weapon already up only renews the hold time. The raising itself runs in
// gr2AnimSetState, which must be called for the wait to end.
int gr2AnimBeginFireSnap(vehVehicle* vehicle) {
  gr2AnimModel* m = recordOf(vehGetModelRoot(vehicle));
  if (!m) return 0;
  if (m->raised) {
    m->lastShotHeld = now();
    return 0;
  }
  const fpTPSWeaponMount* mount = mountOf(gr2AnimSlotClass(m, m->currentSlot));
  const int move = m->moveType;
  // The snap applies to standing soldiers with a hold weapon, except in move types where
  // gr2AnimSetState leaves the weapon up, and to crouching ones.
  const bool standingHold = m->pose == TPS_POSETYPE_STAND && mount && mount->hold && move != 1 && move != 3 &&
                            move != 10 && move != 11;
  if (!standingHold && m->pose != TPS_POSETYPE_CROUCH) return 0;
  m->aiming = 1;
  // A value of -1 means not started yet; gr2AnimSetState replaces both with real times.
  m->raiseStart = m->lastShotHeld = -1;
  m->raised = m->raiseDone = 0;
  return 1;
}

void gr2AnimEndFireSnap(vehVehicle* vehicle) {
  gr2AnimModel* m = recordOf(vehGetModelRoot(vehicle));
  if (m) m->aiming = m->raised = m->raiseDone = m->raiseStart = m->lastShotHeld = 0;
}

int gr2AnimIsFireSnapReady(vehVehicle* vehicle) {
  gr2AnimModel* m = recordOf(vehGetModelRoot(vehicle));
  if (!m) return 0;
  GR2_VEHICLE_VIEW view{};
  const int pending = gr2ViewVehicle(vehicle, &view) && view.shotPending;
  // Without a snap the answer is just whether a shot is pending. During one, the weapon must be
  // up, and the first shot counts as ready even if none is marked pending.
  return m->aiming ? (m->raised && (!m->raiseDone || pending)) : pending;
}

void gr2AnimPlayHitReaction(OBJECT* object) {
  gr2AnimModel* m = recordOf(object);
  if (!m || (m->bodyFlags & (GR2_BODY_FREEFALL | GR2_BODY_CHUTE_OPEN))) return;
  int group = m->pose;
  // A dead soldier twitches by how he fell. Deaths 1 and 2, and deaths outside the standing pose,
  // use group 2. Deaths from 3 up while standing use the dead group with a fixed twitch each:
  // death 4 takes index 1, or the last one if there are fewer.
  if (m->death) group = (m->death <= 2 || m->pose != TPS_POSETYPE_STAND) ? 2 : TPS_POSETYPE_DEAD;
  if (group < 0 || group >= TPS_NUM_POSETYPES || fpTPSTwitchCounts[group] <= 0) return;
  int index = std::rand() % fpTPSTwitchCounts[group];
  if (m->death >= 3 && m->pose == TPS_POSETYPE_STAND) index = std::min(m->death - 3, fpTPSTwitchCounts[group] - 1);
  gr2BlendedAnimation* t = fpTPSTwitches[group][index];
  if (!t) return;
  gr2PlayBlendedAnimation(m->skeleton, t, 1, 1, 1);
  gr2BlendSetLoopCount(m->skeleton, t, 10);
  gr2BlendSetEaseIn(m->skeleton, t, 1.0f / 6);
  gr2BlendSetEaseOut(m->skeleton, t, 1.0f / 6);
  gr2BlendEndAfterLoops(m->skeleton, t);
  // The first flinch of a session is logged, so a person can tell a struck soldier showed it.
  static bool told = false;
  if (!told) {
    told = true;
    std::printf("[gr2AnimPlayHitReaction] a struck soldier flinches: twitch %d of pose group %d\n", index, group);
    std::fflush(stdout);
  }
}

// ---- the per-frame update ------------------------------------------------------------------------

float gr2AnimGetNominalSpeed(const gr2AnimModel* m) {
  // The speed at which a movement animation looks right when played at rate 1. The key is the pose
  // times 100 plus the move type, so pose 1 with move 2 reads 102 and gives 1.635. Zero means no
  // known speed, and the rate then stays at 1.
  if (!m) return 0;
  const int cls = gr2AnimSlotClass(m, m->currentSlot);
  const bool heavy = (cls == 9 || cls == 10 || cls == 12 || cls == 14) && m->point != TPS_POINTTYPE_RELAXED;
  switch (m->pose * 100 + m->moveType) {
    case 2: return heavy ? 1.82f : 3.6f;
    case 3: return 0.57f;
    case 4: return 1.4f;
    case 5: return heavy ? 0.57f : 1.82f;
    case 6: return 6.92f;
    case 102: return 1.635f;
    case 103: return 0.81f;
    case 104: return 1.07f;
    case 106: return 5.19f;
    case 202:
    case 204: return 0.75f;
    default: return 0;
  }
}

// Brings the record up to the current time: face, detail level, playback rate, aim, blend weights,
// weapon visibility, movement sound and idle variants. Both gr2AnimSetState and gr2AnimDrawSoldier
// call it, and the work is done once per clock value.
int gr2AnimUpdateSoldier(OBJECT* object, int own) {
  gr2AnimModel* m = recordOf(object);
  if (!m || (!own && !m->owner)) return 0;
  const int t = now();
  // Also ends the recursion: an idle change below calls gr2AnimSetState, which calls this function
  // again. The time is stored before that can happen.
  if (t == m->lastUpdate) return 1;
  // 1. Names and faces.
  GR2_VEHICLE_VIEW owner{};
  const bool owned = gr2ViewVehicle(m->owner, &owner);
  // Faces are applied by name, so an owner with an empty name is called "self" first. The flag
  // then keeps the faces from being applied again on each frame.
  if (owned && !owner.handle[0]) std::snprintf(owner.handle, size_t(owner.handleSize), "self");
  if (owned && owner.handle[0] && !m->facesApplied) {
    gr2AnimApplyFaces(object, owner.handle);
    m->facesApplied = 1;
  }
  // 2. The step.
  const float dt = float(t - m->lastUpdate) / 1000.0f;
  m->lastUpdate = t;
  // 3. Detail level.
  if (own) {
    m->detailLevel = 0;
  } else if (const float* eye = obGetEyePosition()) {
    // Squared distance with the height difference halved, so height counts less than ground
    // distance.
    const float x = object->matrix.m[3][0] - eye[0], y = object->matrix.m[3][1] - eye[1],
                z = (object->matrix.m[3][2] - eye[2]) / 2;
    float d = x * x + y * y + z * z;
    const float fov = piGetFieldOfView();
    if (fov > 0 && fov < 75) {
      // A narrow view enlarges the soldier, so the distance is scaled down. At a view of 40
      // degrees the factor is about 0.13, and a soldier 60 m away on level ground scores about 477
      // instead of 3600: level 1 rather than 2. At full scale the limits are 10 m and 50 m.
      const float tn = std::tan(fov / 2 * float(std::numbers::pi) / 180);
      d *= tn * tn;
    }
    m->detailLevel = d > 2500 ? 2 : d > 100 ? 1 : 0;
  }
  // 4. A dying soldier only stops his movement sound.
  if (m->death) {
    stopMovementSound(m);
    return 1;
  }
  m->playbackRate = 1;
  const float nominal = gr2AnimGetNominalSpeed(m);
  if (owned && nominal > 0) {
    const double* v = owner.velocity;
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The feet keep pace with the ground: half the nominal speed plays the animation at rate 0.5.
    // At a standstill the rate stays 1.
    if (speed > 0) m->playbackRate = float(speed) / nominal;
  }
  if (m->bodyFlags & GR2_BODY_BACKWARDS) m->playbackRate = -m->playbackRate;
  double f[3];
  if (soldierAim(m, own != 0, f)) {
    // Maps -1..1 to 0..1. A value that is not finite aims straight ahead. If soldierAim fails, the
    // old targets stay.
    for (int i = 0; i < 3; ++i) m->aim[3 + i] = std::isfinite(f[i]) ? float((f[i] + 1) / 2) : 0.5f;
    if (own) m->aim[5] *= 2.0f / 3.0f;
  }
  for (int i = 0; i < 3; ++i) {
    // The own soldier's aim follows at once; another's turns at most half its range a second.
    const float target = m->aim[3 + i];
    // A frame of 100 ms moves another soldier's aim by 0.05 at most. A clock running backwards
    // gives a step of 0.
    const float step = own ? 1.0f : 0.5f * std::max(dt, 0.0f);
    m->aim[i] += std::clamp(target - m->aim[i], -step, step);
    m->aim[i] = std::clamp(m->aim[i], 0.0f, 1.0f);
  }
  // Must give the class gr2AnimSetState started the blends with, which is the empty one under a
  // parachute or in free fall. Otherwise the speeds and weights below would go to stance entries
  // that are not playing.
  const int cls = (m->bodyFlags & (GR2_BODY_FREEFALL | GR2_BODY_CHUTE_OPEN)) ? TPS_WEAPONTYPE_EMPTY
                                                                              : gr2AnimSlotClass(m, m->currentSlot);
  gr2Model* sk = m->skeleton;
  if (m->point != 0 && m->point != 1) {
    gr2BlendSetSpeed(sk, stance(m->pose, m->moveType, cls, m->point), m->playbackRate);
  } else {
    setAimWeights(m, m->pose, m->moveType, cls, 0, 0, false);
  }
  if (!stance(m->pose, m->moveType, cls, m->point) && fallbackBlend) gr2BlendSetWeight(sk, fallbackBlend, 999);
  // 6. Weapon hidden.
  const bool busy = m->emote != 0 || (m->bodyFlags & (GR2_BODY_FREEFALL | GR2_BODY_CHUTE_OPEN));
  // A thrown grenade is gone from the hand for two seconds after the last shot, whose time
  // gr2AnimGetFirepoint or gr2AnimSetLastShot records.
  if (m->pose == TPS_POSETYPE_SWIM)
    m->weaponHidden = 1;
  else if (cls == TPS_WEAPONTYPE_GRENADE)
    m->weaponHidden = (t - m->lastShot < 2000) || busy;
  else
    m->weaponHidden = busy;
  // 7. The movement sound follows pose, move type and surface.
  if (m->pose != m->soundPose || m->moveType != m->soundMoveType || m->movementSound < 1) {
    float half = 0, max = 0;
    // Machine-gunners carrying their gun move with the sound of a slow walk.
    int move = m->moveType;
    const int slotClass = gr2AnimSlotClass(m, m->currentSlot);
    if (m->currentSlot >= 0 && m->currentSlot <= 7 && (slotClass == 9 || slotClass == 10) && move != 0 && move != 9 &&
        m->point != 3 && m->point != 5)
      move = 3;
    // A negative surface (nothing under the feet) has no sound.
    const int surface = m->surface;
    // A swimmer has a sound without a surface. The surface itself was found by the last footstep.
    const char* name = m->pose == TPS_POSETYPE_SWIM || (surface >= 0 && surface < TPS_NUM_SURFACES)
                           ? fpTPSMoveSound(m->pose, move, surface, &half, &max)
                           : nullptr;
    m->soundPose = m->pose;
    m->soundMoveType = m->moveType;
    // Compares pointers, not texts. The same name lets the loop run on, while a change, also to
    // none, stops it first.
    if (name != m->movementSoundName) {
      stopMovementSound(m);
      if (name && *name) {
        if (own) {
          const double p[3] = {object->matrix.m[3][0], object->matrix.m[3][1], object->matrix.m[3][2]};
          m->movementSound = fpPlaySoundAt(name, kSoundKind, kLoop, p, object);
        } else {
          m->movementSound = fpPlayObjectSoundLoop(name, object, half, max, m, soundEnded);
        }
        // The name is kept only if the sound started.
        if (m->movementSound >= 1) m->movementSoundName = name;
      }
    }
  }
  // 8. Idle variants: an ended one gives way to the relaxed stance; a soldier standing relaxed
  // plays one of his variants whenever his next idle time has passed.
  const auto reapply = [&](int point) {
    gr2AnimSetState(object, m->detailLevel, m->pose, m->moveType, point, m->currentSlot, m->death, m->emote,
                    m->alternateWeapon, (m->bodyFlags & GR2_BODY_CHUTE_OPEN) != 0,
                    (m->bodyFlags & GR2_BODY_FREEFALL) != 0, (m->bodyFlags & GR2_BODY_ALTERNATE) != 0);
  };
  if (m->point >= 11 && m->point <= 18 && gr2IsBlendComplete(sk, stance(m->pose, m->moveType, cls, m->point)) == 1) {
    reapply(TPS_POINTTYPE_RELAXED);
  } else if (m->moveType == 0 && m->point == TPS_POINTTYPE_RELAXED && t >= m->nextIdleTime &&
             m->pose >= 0 && m->pose < TPS_NUM_POSETYPES && cls >= 0 && cls < TPS_NUM_WEAPONTYPES &&
             fpTPSIdleVariantCounts[m->pose][cls] > 0) {
    // The next choice comes at the same pace as after a state change (the return to the relaxed
    // stance sets it again).
    m->nextIdleTime = t + 5000 + int(random01() * 15000);
    const int v = pick(fpTPSIdleVariantCounts[m->pose][cls]);
    if (stance(m->pose, m->moveType, cls, 11 + v)) reapply(11 + v);
  }
  return 1;
}

// ---- drawing and turning -----------------------------------------------------------------------

int gr2AnimTurnState(gr2AnimModel* m, double x) {
  if (!m) return 0;
  m->turnDirection = (x > 55 && x < 125) ? 1 : (x > -125 && x < -55) ? -1 : 0;
  const bool beyond = x > 115 || x < -115;
  const bool relaxedPoint = m->point == 3 || m->point == 5 || m->point == 6;
  int s = m->turnState;
  switch (s) {
    case 0: s = beyond ? 5 : x > 65 ? 1 : x < -65 ? 3 : 0; break;
    case 1: s = beyond ? 5 : x > 65 ? 1 : x <= -65 ? 4 : 0; break;
    case 2:
      if (beyond) s = 5;
      else if (x <= 65) s = x <= -65 ? 3 : 0;
      else if (m->pose == TPS_POSETYPE_CROUCH) s = m->aiming ? 1 : 2;
      else if (m->pose == TPS_POSETYPE_STAND) s = relaxedPoint ? 2 : 1;
      break;
    case 3:
      if (beyond) s = 5;
      else if (x >= 65) s = 2;
      else if (x >= -65) s = 0;
      else if (m->pose == TPS_POSETYPE_CROUCH) s = m->aiming ? 4 : 3;
      else if (m->pose == TPS_POSETYPE_STAND) s = relaxedPoint ? 3 : 4;
      break;
    case 4: s = beyond ? 5 : x >= 65 ? 1 : x >= -65 ? 0 : 4; break;
    case 5: s = beyond ? 5 : x > 65 ? 2 : x < -65 ? 4 : 0; break;
    default: s = 0;
  }
  m->turnState = s;
  return s;
}

namespace {
// The value -2 means not looked up yet; the first draw fills in both. A negative material is not
// set.
int forestMaterial = -2, interiorMaterial = -2;

// The object's world matrix with its third row negated.
piMATRIX mirrored(const OBJECT* o) {
  piMATRIX m = o->matrix;
  for (int j = 0; j < 4; ++j) m.m[2][j] = -m.m[2][j];
  return m;
}
}  // namespace

int gr2AnimDrawSoldier(OBJECT* object) {
  if (forestMaterial == -2) {
    forestMaterial = piFindMaterial("forest1");
    interiorMaterial = piFindMaterial("interior");
  }
  // An invisible soldier leaves before his update, so this function does not advance his
  // animation.
  if (!object || !(object->flags & OBJECT_VISIBLE) || (object->flags & OBJECT_SKIPDRAWING)) return 1;
  gr2AnimModel* m = recordOf(object);
  if (!m) return 0;
  const int material = (object->flags3 & 1) ? interiorMaterial : forestMaterial;
  if (material >= 0) piSetMaterial(material);
  const piMATRIX saved = *piGetWorldMatrix();
  const piMATRIX world = mirrored(object);
  piSetWorldMatrix(&world);
  piSetRenderState(PI_RS_CULLMODE, kFrontClockwise);
  int result = 1;
  bool draw = true;
  if (isOwn(m)) {
    // In first person the own body is not drawn, but it is still posed below, so that bone
    // positions and the hit model stay current.
    const bool shown = localPlayer().deathView || fpFPSLocalThirdPerson() ||
                       (m->bodyFlags & GR2_BODY_CHUTE_OPEN);
    result = fpFPSUpdateModels(object, shown ? 0 : 1);
    draw = shown;
  }
  GR2_VEHICLE_VIEW owner{};
  const bool owned = gr2ViewVehicle(m->owner, &owner);
  gr2Model* sk = m->skeleton;
  // The turning of the last frame is cleared first, since the calls below are made only for values
  // that are not 0.
  gr2SetModelTwist(sk, 0, 0);
  gr2SetModelBend(sk, 0);
  gr2SetModelHeading(sk, 0);
  double twist = 0, bend = 0, heading = 0;
  if (owned && (m->pose == TPS_POSETYPE_STAND || m->pose == TPS_POSETYPE_CROUCH)) {
    double v[3], h;
    double p[3];
    if (owner.model && gr2ModelMotion(owner.model, p, v)) {
      h = owner.attitude[2];
    } else {
      v[0] = -owner.velocity[0];
      v[1] = owner.velocity[1];
      v[2] = -owner.velocity[2];
      h = -owner.attitude[2];
    }
    const double l0 = h * 180 / std::numbers::pi;
    // A soldier standing still faces his heading and starts from the straight state when he moves
    // again.
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) {
      m->turnState = 0;
    } else if (!std::isfinite(l0) || !std::isfinite(v[0]) || !std::isfinite(v[1])) {
      // A heading or velocity that is not a number turns nothing.
    } else {
      const double a = v[0] != 0 ? -std::atan2(v[1], v[0]) * 180 / std::numbers::pi - 90 : (v[1] > 0 ? 90 : -90);
      // Folds the sum into -180 to 180: 200 and 90 make 290, which becomes -70.
      const double l = std::remainder(l0 + a, 360.0);
      const int s = gr2AnimTurnState(m, l);
      const bool relaxed = (m->pose == TPS_POSETYPE_STAND && (m->point == 3 || m->point == 5 || m->point == 6)) ||
                           (m->pose == TPS_POSETYPE_CROUCH && !m->aiming);
      const bool crouchAim = m->pose == TPS_POSETYPE_CROUCH && m->aiming;
      // Sideways movement turns the body by half the angle, and walking backwards by half of it
      // the other way: 100 degrees gives 50 in state 1 and -50 in state 2. State 5 adds half a
      // circle, so 170 becomes 350, which is 10 degrees short of a full turn.
      double turn = s == 0 ? l : (s == 1 || s == 3) ? l / 2 : (s == 2 || s == 4) ? -l / 2 : l + 180;
      // A crouching soldier who aims is not turned. Otherwise relaxed stances turn through the
      // bend and raised ones through the twist, with the heading turned equally.
      if (!crouchAim) {
        (relaxed ? bend : twist) = turn;
        heading = turn;
      }
      // The turn state was just computed, so gr2AnimSetState is called to set the backwards flag
      // and start the matching walk. Once the flag is set this is not repeated.
      if ((s == 2 || s == 4) && !(m->bodyFlags & GR2_BODY_BACKWARDS))
        gr2AnimSetState(object, m->detailLevel, m->pose, TPS_MOVETYPE_BACKWARD, m->point, m->currentSlot, m->death,
                        m->emote, m->alternateWeapon, (m->bodyFlags & GR2_BODY_CHUTE_OPEN) != 0,
                        (m->bodyFlags & GR2_BODY_FREEFALL) != 0, (m->bodyFlags & GR2_BODY_ALTERNATE) != 0);
    }
  }
  if (m->lean == 1) bend += 45;
  if (m->lean == 2) bend -= 45;
  if (twist != 0) gr2SetModelTwist(sk, twist, m->pose == TPS_POSETYPE_CROUCH);
  if (bend != 0) gr2SetModelBend(sk, bend);
  if (heading != 0) gr2SetModelHeading(sk, heading);
  gr2AnimUpdateSoldier(object, isOwn(m));
  // The skeleton is posed before the models that hang on it or share it. The hit model is posed
  // even if nothing is drawn, because gr2AnimRayHit tests against it.
  gr2UpdateModel(sk, 1);
  gr2UpdateModel(m->hit, 1);
  gr2UpdateModel(currentBody(m), 1);
  gr2UpdateModel(currentWeapon(m), 1);
  gr2UpdateModel(stowedModel(m), 1);
  if (m->parachute && !m->parachuteHidden) gr2UpdateModel(m->parachute, 1);
  if (draw) drawThirdPersonModel(m);
  static bool drawnOnce = false;
  if (draw && !drawnOnce && currentBody(m)) {
    drawnOnce = true;
    std::printf("[gr2AnimDrawSoldier] the first soldier is drawn (vehicle %d)\n", vehicleId(m->owner));
  }
  piSetRenderState(PI_RS_CULLMODE, kFrontCounterClockwise);
  piSetWorldMatrix(&saved);
  return result;
}

// ---- events and footsteps ------------------------------------------------------------------------

int gr2AnimGetSurface(vehVehicle* vehicle, const float position[3]) {
  (void)vehicle;
  if (!position) return -1;
  // The drawing frame's vertical axis points down: from 1 m above the point to 0.25 m below it.
  float start[3] = {position[0], position[1], position[2] - 1.0f};
  const float end[3] = {position[0], position[1], position[2] + 0.25f};
  float local[3];
  OBJECT* hit = nullptr;
  int triangle = 0;
  void* owner = nullptr;
  trnCDTerrainObject* record = nullptr;
  if (trncdRayCast(start, end, local, &hit, &triangle, &owner, &record, 0, 1, 0) <= 0 || !hit) return -1;
  const int surface = gr2SurfaceOf(hit);
  // Something was hit but has no known surface, which counts as surface 0. Negative results thus
  // mean nothing under the point.
  return surface < 0 ? 0 : surface;
}

void gr2AnimFootstep(OBJECT* object, gr2Model* model, const char* bone, int foot) {
  gr2AnimModel* m = recordOf(object);
  if (!m || !model || !bone) return;
  float at[16];
  if (!gr2GetBonePosition(model, bone, at)) return;
  // The foot in the drawing frame: the soldier's placement with z mirrored.
  const piMATRIX place = mirrored(object);
  // The bone's translation, elements 12 to 14 of its matrix, taken through the soldier's placement
  // as a row vector.
  float under[3];
  for (int j = 0; j < 3; ++j)
    under[j] = at[12] * place.m[0][j] + at[13] * place.m[1][j] + at[14] * place.m[2][j] + place.m[3][j];
  const int surface = gr2AnimGetSurface(m->owner, under);
  // Kept for gr2AnimUpdateSoldier, which chooses the movement loop by it; -1 silences all but
  // swimming.
  m->surface = surface;
  if (surface < 0) return;  // nothing under the foot: no step sound
  if (isOwn(m) && !fxFootstepsOn()) return;  // the own soldier falls: his feet touch nothing
  float half = 0, max = 0;
  const char* sound = fpTPSStepSound(m->pose, m->moveType, surface >= TPS_NUM_SURFACES ? 0 : surface, foot, &half, &max);
  if (!sound || !*sound) return;
  if (isOwn(m)) {
    const double p[3] = {object->matrix.m[3][0], object->matrix.m[3][1], object->matrix.m[3][2]};
    fpPlaySoundAt(sound, kSoundKind, kOnce, p, object);
  } else {
    fpPlayObjectSound(sound, object, half, max);
  }
}

// Runs the events marked in the animations: 0 and 1 are the left and right footfalls, 2 and 3 hide
// and show a mesh by name, and 4 and 5 hide and show the whole model. Other numbers are ignored.
void gr2AnimEventHandler(void* user, gr2Model* model, int index) {
  auto* object = static_cast<OBJECT*>(user);
  switch (gr2GetEventId(model, index)) {
    case 0: gr2AnimFootstep(object, model, "Bip01 L Foot", 0); break;
    case 1: gr2AnimFootstep(object, model, "Bip01 R Foot", 1); break;
    case 2:
    case 3: {
      // The mesh belongs to the body drawn over this skeleton.
      gr2AnimModel* m = recordOf(object);
      const int visible = gr2GetEventId(model, index) == 3;
      if (m)
        for (gr2Model* body : m->body) gr2SetMeshVisible(body, gr2GetEventName(model, index), visible);
      gr2SetMeshVisible(model, gr2GetEventName(model, index), visible);
      break;
    }
    case 4: gr2SetModelVisible(model, 0); break;
    case 5: gr2SetModelVisible(model, 1); break;
    default: break;
  }
}

// ---- corpses -------------------------------------------------------------------------------------

void gr2AnimMakeCorpse(OBJECT* object) {
  gr2AnimModel* m = recordOf(object);
  if (!m) return;
  stopMovementSound(m);
  // From here the record belongs to this function and no longer to the object. It ends either with
  // the corpse or on the free list.
  object->animBinding = nullptr;
  // No body stays if he was seated, had his parachute showing, is not dead, or if 64 bodies
  // already lie about.
  if (m->pose == TPS_POSETYPE_SIT || !m->parachuteHidden || !m->death || corpses.size() >= kMaxCorpses) {
    gr2AnimReleaseModel(m);
    return;
  }
  Corpse c{};
  c.model = m;
  c.time = now();
  c.material = (object->flags3 & 1) ? interiorMaterial : forestMaterial;
  c.matrix = mirrored(object);
  // No further update will choose a detail level for this record, so the body keeps the finest.
  m->detailLevel = 0;
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  // Drawing coordinates are relative to a movable origin; adding it gives a place that stays true
  // when the origin moves.
  c.position[0] = object->matrix.m[3][0] + origin.x;
  c.position[1] = object->matrix.m[3][1] + origin.y;
  c.position[2] = object->matrix.m[3][2] + origin.z;
  // The death blend to its last frame, posed once.
  gr2BlendedAnimation* dying = fpTPSDeaths[std::clamp(m->pose, 0, TPS_NUM_POSETYPES - 1)][std::clamp(m->death, 0, 5)];
  // The skeleton and body are posed here on the final frame. gr2AnimDrawCorpses draws them without
  // updating, so this pose is what stays.
  gr2BlendSetLastFrame(m->skeleton, dying);
  gr2UpdateModel(m->skeleton, 1);
  gr2UpdateModel(currentBody(m), 1);
  corpses.push_back(c);
  std::printf("[gr2AnimMakeCorpse] a body stays for %d ms at %.1f %.1f %.1f\n", corpseDelay, c.position[0],
              c.position[1], c.position[2]);
}

void gr2AnimDrawCorpses() {
  if (corpses.empty()) return;
  const piMATRIX saved = *piGetWorldMatrix();
  piSetRenderState(PI_RS_CULLMODE, kFrontClockwise);
  // A body is drawn as the object renderer draws the living soldier's object, which is not a lit
  // record: without lighting, whatever the pass it runs in left on.
  const uint32_t lighting = piGetRenderState(PI_RS_LIGHTING);
  piSetRenderState(PI_RS_LIGHTING, 0);
  FLOAT64VECTOR origin{};
  trnGetWorldOrigin(&origin);
  const float* eye = obGetEyePosition();
  const int t = now();
  for (size_t i = 0; i < corpses.size();) {
    Corpse& c = corpses[i];
    c.matrix.m[3][0] = float(c.position[0] - origin.x);
    c.matrix.m[3][1] = float(c.position[1] - origin.y);
    c.matrix.m[3][2] = float(c.position[2] - origin.z);
    float d = 0;
    for (int k = 0; k < 3 && eye; ++k) d += (c.matrix.m[3][k] - eye[k]) * (c.matrix.m[3][k] - eye[k]);
    // The limit is 200 m at a view of 90 degrees. A narrower view sees farther: at 45 degrees it
    // is about 283 m. Without an eye position the distance counts as 0 and the body is drawn.
    if (piGetFieldOfView() / 90 * d < 40000) {
      piSetWorldMatrix(&c.matrix);
      if (c.material >= 0) piSetMaterial(c.material);
      drawThirdPersonModel(c.model);
    }
    // Age is tested whether or not the body was drawn. After the erase the next corpse has moved
    // into place i, so the index does not advance.
    if (corpseDelay >= 0 && t - c.time > corpseDelay) {
      gr2AnimReleaseModel(c.model);
      corpses.erase(corpses.begin() + long(i));
      continue;
    }
    ++i;
  }
  piSetRenderState(PI_RS_CULLMODE, kFrontCounterClockwise);
  piSetRenderState(PI_RS_LIGHTING, lighting == 0xFFFFFFFFu ? 0 : lighting);
  piSetWorldMatrix(&saved);
}

// ---- queries -------------------------------------------------------------------------------------

vehVehicle* gr2AnimGetOwner(const OBJECT* object) {
  const gr2AnimModel* m = recordOf(object);
  return m ? m->owner : nullptr;
}
int gr2AnimIsSeated(const OBJECT* object) {
  const gr2AnimModel* m = recordOf(object);
  return m && m->pose == TPS_POSETYPE_SIT;
}
int gr2AnimIsProne(const OBJECT* object) {
  const gr2AnimModel* m = recordOf(object);
  return m && m->pose == TPS_POSETYPE_PRONE;
}
int gr2AnimGetSlot(const OBJECT* object, int* slot) {
  const gr2AnimModel* m = recordOf(object);
  if (!m || !slot) return 0;
  *slot = m->currentSlot;
  return 1;
}
// Answers whether a death is stored and, if asked, which one. Without a record the answer is 0 and
// the output is left alone.
int gr2AnimIsDying(const OBJECT* object, int* death) {
  const gr2AnimModel* m = recordOf(object);
  if (!m) return 0;
  if (death) *death = m->death;
  return m->death != 0;
}
void gr2AnimSetLastShot(OBJECT* object, int time) {
  if (gr2AnimModel* m = recordOf(object)) m->lastShot = time;
}
int gr2AnimGetTrooperPosition(const OBJECT* root) {
  const gr2AnimModel* m = recordOf(root);
  if (!m) return -1;
  // Poses up to sitting are returned under their own number; later ones count as standing. Without
  // a record the result is -1.
  return m->pose <= TPS_POSETYPE_SIT ? m->pose : FPS_POSITION_STAND;
}

namespace {
gr2AnimModel* ownRecord(vehVehicle* vehicle) {
  return recordOf(vehGetModelRoot(vehicle));
}
}  // namespace

int gr2AnimGetPlayerDeath() {
  const gr2AnimModel* m = ownRecord(localPlayer().vehicle);
  return m ? m->death : 0;
}
// Tells 1 for the alternate model and 0 for the ordinary one. The value -1 means the question does
// not apply: no record, or a weapon in hand that is no rifle.
int gr2AnimIsWeaponAlternate(vehVehicle* vehicle) {
  const gr2AnimModel* m = ownRecord(vehicle);
  if (!m) return -1;
  const int cls = gr2AnimSlotClass(m, m->currentSlot);
  if (cls != TPS_WEAPONTYPE_RIFLE && cls != TPS_WEAPONTYPE_RIFLE_GRENADE) return -1;
  return m->alternateWeapon ? 1 : 0;
}
int gr2AnimGetAmmoIndex(vehVehicle* vehicle) {
  const gr2AnimModel* m = ownRecord(vehicle);
  if (!m) return -1;
  // The rifles that fire grenades from a cup carry two kinds: the alternate model fires the second.
  const int cls = gr2AnimSlotClass(m, m->currentSlot);
  if (cls != TPS_WEAPONTYPE_RIFLE_GRENADE) return -1;
  return m->alternateWeapon ? 1 : 0;
}

// Gives the muzzle matrix of the weapon in hand. It is not a pure query: success also records the
// time of the shot, which hides a grenade for the next two seconds. Without a weapon model nothing
// is written and 0 is returned.
int gr2AnimGetFirepoint(OBJECT* object, float out[16]) {
  gr2AnimModel* m = recordOf(object);
  if (!m || !out || m->currentSlot < 0 || m->currentSlot >= GR2_ANIM_SLOTS || m->detailLevel < 0 ||
      m->detailLevel >= GR2_ANIM_LODS)
    return 0;
  gr2Model* w = currentWeapon(m);
  if (!w) return 0;
  if (!gr2GetBonePosition(w, "firepoint", out)) {
    // A model without the bone gets the identity matrix, so the caller still has a usable one.
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = out[10] = out[15] = 1;
  }
  const int weapon = m->slotWeapon[m->currentSlot];
  if (m->currentSlot < 8 && weapon != 17 && weapon != 18 && weapon != 19 && weapon != 27 &&
      gr2AnimSlotClass(m, m->currentSlot) == TPS_WEAPONTYPE_GRENADE) {
    // The throw value is the soldier's aim pitch: level throws turn the point half round, and
    // the pitch tips it by up to 80 degrees either way.
    double f[3] = {0, 0, 0};
    if (!soldierAim(m, isOwn(m), f) || !std::isfinite(f[0])) f[0] = 0;
    // A level throw gives 180 degrees, and full pitch gives 260 or 100. Only the first twelve
    // elements are replaced below, so the position from the bone is kept.
    const double a = (std::clamp(f[0], -1.0, 1.0) * 80 + 180) * std::numbers::pi / 180;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    const float r[12] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0};
    std::memcpy(out, r, sizeof r);
  }
  m->lastShot = now();
  return 1;
}

int gr2AnimGetEjectPoint(OBJECT* object, float out[16]) {
  gr2AnimModel* m = recordOf(object);
  gr2Model* w = m ? currentWeapon(m) : nullptr;
  return w && out ? gr2GetBonePosition(w, "ejectpoint", out) : 0;
}

// Takes a segment in the drawing frame into the soldier's own frame and tests it against the hit
// model's bones. The model must have been posed by gr2AnimDrawSoldier, since nothing is updated
// here.
int gr2AnimRayHit(OBJECT* object, const float start[3], const float end[3], int* bone, float point[3]) {
  gr2AnimModel* m = recordOf(object);
  if (!m || !m->hit || !start || !end) return 0;
  const piMATRIX& o = object->matrix;
  float origin[3], direction[3];
  for (int r = 0; r < 3; ++r) {
    // Multiplying by the rows of the matrix undoes its rotation, which holds as long as the rows
    // are of unit length and at right angles. The direction keeps the length of the segment.
    // Negating the third component matches the mirroring used for drawing.
    origin[r] = (start[0] - o.m[3][0]) * o.m[r][0] + (start[1] - o.m[3][1]) * o.m[r][1] + (start[2] - o.m[3][2]) * o.m[r][2];
    direction[r] = (end[0] - start[0]) * o.m[r][0] + (end[1] - start[1]) * o.m[r][1] + (end[2] - start[2]) * o.m[r][2];
  }
  origin[2] = -origin[2];
  direction[2] = -direction[2];
  return gr2RayHitBones(m->hit, origin, direction, bone, point);
}

int gr2AnimGetHitLocation(int bone) {
  if (bone < 0 || bone > 38 || bone >= NUM_WEAPONS) return 0;
  return fpTPSBoneLoc[bone];
}

float gr2AnimGetHitFactor(int bone) {
  // Indexed by the hit location, with bones out of range counting as location 0. Location 1 has
  // the highest factor, three times that of location 0.
  static const float kFactors[5] = {0.0004f, 0.0012f, 0.001f, 0.001f, 0.001f};
  return kFactors[std::clamp(gr2AnimGetHitLocation(bone), 0, 4)];
}
