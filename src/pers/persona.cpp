// The persona record: which vehicle and crew position the local player occupies, the view nodes
// of that position, and the per-tick driver of the rest of the persona.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "fp/fpweapon.h"
#include "imap/src/imap.h"
#include "map/frontend.h"
#include "ml/ml.h"
#include "ml/mlrecords.h"
#include "ob/ob.h"
#include "pers/hudview.h"
#include "pers/pers.h"
#include "pers/persframe.h"
#include "pers/persprivate.h"
#include "pers/persvehicle.h"
#include "veh/veh.h"
#include "rn/rn.h"
#include "ui/input.h"
#include "veh/vehtype.h"

namespace {

persPersonaState gState = [] {
  persPersonaState s{};
  s.externalFov = 90.0f;
  s.internalFov = 90.0f;
  return s;
}();

// Whether the persona's last update found the vehicle manager's mark of the frame it has run.
bool gFrameMarked = false;

// Sight nodes are drawn by the sight code, never by the normal passes.
int drawNothing(OBJECT*) { return 0; }

bool isPlainNode(const OBJECT* node) { return (node->flags & OBJECT_NOTOBJECT) == 0; }

void handOverToSight(OBJECT* node)
{
  for (; node; node = node->sibling) {
    if (isPlainNode(node)) {
      node->flags |= OBJECT_USERDRAW;
      node->flags2 |= 0x10;
      node->drawFn = drawNothing;
    }
    handOverToSight(node->child);
  }
}

// The zoom levels of a sight node's description text; false when the node does not qualify.
bool readSightText(OBJECT* node, float fov[4])
{
  if (!node || (node->flags & OBJECT_NOTOBJECT) != OBJECT_DOF || !node->dof || !node->text)
    return false;
  persParseSightText(node->text, fov);
  return true;
}

int zoomCountOf(const float fov[4])
{
  if (fov[3] > 0.001f) return 4;
  if (fov[2] > 0.001f) return 3;
  if (fov[1] > 0.001f) return 2;
  return 1;
}

// Finds and prepares the sight node named by the pattern for a crew position.
void setUpSight(persSightNode& sight, OBJECT* root, const char* pattern, int position,
                bool describedByFile)
{
  sight.node = nullptr;
  char name[32];
  std::snprintf(name, sizeof name, pattern, position + 1);
  OBJECT* node = nullptr;
  obFindSubObject(&node, root, name);
  float fov[4];
  if (!readSightText(node, fov)) return;
  sight.node = node;
  std::memcpy(sight.fov, fov, sizeof fov);
  sight.zoomCount = describedByFile ? 2 : zoomCountOf(fov);
  handOverToSight(node->child);
  if (isPlainNode(node)) handOverToSight(node);
}

bool hasText(const char* s) { return s && s[0] != 0; }

int mapZoomKey(int value, uint32_t code, const imapHandlerInfo*)
{
  if (value == 1) std::printf("[persona] map zoom %s key\n", code == IMAP_MOM_UI_MAP_ZOOMIN ? "in" : "out");
  return uiMapZoomKey(value, int(code));
}

// A crew position as an index into the per-position tables: 0 for anything outside 0..15.
int positionIndex(int position) { return position >= 0 && position < PERS_CREW_POSITIONS ? position : 0; }

// The model root the current position was entered with: a model that appears or is rebuilt later
// makes the persona enter the position again, so no view node outlives its model.
OBJECT* gEnteredRoot = nullptr;
// The vehicle the persona last entered: entering another one starts its physiology and views afresh.
vehVehicle* gEnteredVehicle = nullptr;

const int kViewKeys[] = {
    IMAP_HOLD_SLEWVIEWLEFT, IMAP_HOLD_SLEWVIEWRIGHT, IMAP_HOLD_SLEWVIEWUP, IMAP_HOLD_SLEWVIEWDOWN,
    PERS_KEY_ROLL_LEFT, PERS_KEY_ROLL_RIGHT, IMAP_MOM_EXTERNAL_LOCKED,
    IMAP_MOM_EXTERNAL_RUBBERBAND, IMAP_MOM_EXTERNAL_FIXED, IMAP_MOM_SET_FIXED_CAMERA,
    IMAP_TMP_CHANGE_FOV, IMAP_TMP_INSTRUMENT_VIEW, IMAP_TMP_GUNSIGHT_VIEW, IMAP_TMP_CHANGE_FOV_UP,
    IMAP_TMP_CHANGE_FOV_DOWN, IMAP_HOLD_ZOOMIN, IMAP_HOLD_ZOOMOUT,
};

void bindViewControls(const vehType* type)
{
  if (!type || type->Type != VEH_TYPE_FLOATER) {
    imapBindFunction(IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS, persViewHandler);
    imapBindFunction(PERS_KEY_EXTERNAL_VIEW, persViewHandler);
    imapBindFunction(PERS_KEY_INTERNAL_VIEW, persViewHandler);
  }
  for (int code : kViewKeys) imapBindFunction(uint32_t(code), persViewHandler);
  // The map keeps its zoom keys while the player sits in a vehicle.
  imapBindFunction(IMAP_MOM_UI_MAP_ZOOMIN, mapZoomKey);
  imapBindFunction(IMAP_MOM_UI_MAP_ZOOMOUT, mapZoomKey);
  // The sights' knobs and the bomb sight's settings: no control table of the physics model binds
  // them, so the seat does.
  for (uint32_t code : {IMAP_HOLD_GUNSIGHT_RANGE_INC, IMAP_HOLD_GUNSIGHT_RANGE_DEC, IMAP_TARGET_SPEED_INC,
                        IMAP_TARGET_SPEED_DEC, IMAP_TARGET_ANGLE_OFF_INC, IMAP_TARGET_ANGLE_OFF_DEC,
                        IMAP_TORPEDO_DEPTH_INCREASE, IMAP_TORPEDO_DEPTH_DECREASE})
    imapBindFunction(code, persOnFireControlKey);
  imapBindFunction(IMAP_TARGET_MARK_BEARING, persMarkBearing);
  imapBindFunction(IMAP_TARGET_CALC_SOLUTION, persRequestSolution);
  for (uint32_t code : {IMAP_HOLD_BOMBSIGHT_ALT_INC, IMAP_HOLD_BOMBSIGHT_ALT_DEC, IMAP_HOLD_BOMBSIGHT_SPEED_INC,
                        IMAP_HOLD_BOMBSIGHT_SPEED_DEC})
    imapBindFunction(code, persOnBombsightKey);
}

void clearViewNodes()
{
  gState.positNode = gState.headNode = gState.headTurnNode = gState.eyeNode = nullptr;
  gState.instrument.node = gState.gunsight.node = nullptr;
  gState.infantryRoot = nullptr;
}

}  // namespace

persPersonaState* persGetPersonaState() { return &gState; }
vehVehicle* persGetVehicle() { return localPlayer().vehicle; }
// The scripts' name of the same question.
vehVehicle* playerGetVehicle() { return localPlayer().vehicle; }

int persGetCrewPosition(int* position)
{
  if (position) *position = localPlayer().crewPosition;
  return 0;
}

int persParseSightText(const char* text, float fov[4])
{
  for (int i = 0; i < 4; i++) fov[i] = 0.0f;
  if (!text) return 1;
  char word[64];
  float ignored[3];
  // The word is bounded; a field that is missing or no number leaves its level at 0.
  std::sscanf(text, "%63s %f,%f,%f %f %f %f %f", word, &ignored[0], &ignored[1], &ignored[2], &fov[0], &fov[1],
              &fov[2], &fov[3]);
  for (int i = 0; i < 4; i++)
    if (!std::isfinite(fov[i])) fov[i] = 0.0f;
  return zoomCountOf(fov);
}

vehType* persCurrentType() { return localPlayer().vehicle ? vehGetType(localPlayer().vehicle) : nullptr; }
mlVEHICLE* persGetLocalMLModel() { return localPlayer().model; }
OBJECT* persGetVehicleModel() { return localPlayer().vehicle ? vehGetModelRoot(localPlayer().vehicle) : nullptr; }

bool persGetModelMotion(double position[3], double velocity[3], double acceleration[3])
{
  return mlGetMotion(persGetLocalMLModel(), position, velocity, acceleration) == 0;
}

trnCDTerrainObject** persGetModelObjects(bool nearest, int* length)
{
  mlVEHICLE* model = persGetLocalMLModel();
  if (!model) return nullptr;
  *length = nearest ? ML_NEAREST : ML_CANDIDATES;
  return nearest ? mlNearestList(model) : mlCandidateList(model);
}

vehVehicle* persGetLiveVehicle()
{
  vehVehicle* v = localPlayer().vehicle;
  if (!v || !rnOnline || !vehIsActive(v)) return nullptr;
  mlVEHICLE* model = vehGetPhysicsModel(v);
  if (!model || !vehGetModelRoot(v)) return nullptr;
  return mlGetCrewPositionValue(model) < 2 ? v : nullptr;
}

int persVehicleCategoryIs(int category)
{
  const vehType* type = persCurrentType();
  return type && type->Type == category ? 1 : 0;
}

int persIsInternalView() { return persExternalFlag == 0 ? 1 : 0; }

int persGetRememberedSelection(int position)
{
  return gState.rememberedSelection[positionIndex(position)];
}
void persSetRememberedSelection(int position, int value)
{
  if (position >= 0 && position < PERS_CREW_POSITIONS) gState.rememberedSelection[position] = value;
}
void persClearRememberedSelections()
{
  std::memset(gState.rememberedSelection, 0, sizeof gState.rememberedSelection);
}


void persEnterVehicle(vehVehicle* vehicle, int position)
{
  gState.internalFov = 90.0f;
  vehVehicle* previous = gEnteredVehicle;
  if (vehicle != previous) persResetAllPhysiology();
  gEnteredVehicle = vehicle;
  const vehType* entered = vehicle ? vehGetType(vehicle) : nullptr;
  localPlayerSetVehicle(vehicle, vehGetPhysicsModel(vehicle), entered ? entered->Type : 0);
  // Without a vehicle or model no view node may outlive the model it came from.
  OBJECT* root = vehicle ? vehGetModelRoot(vehicle) : nullptr;
  // Nodes of the model entered before never outlive it.
  clearViewNodes();
  gEnteredRoot = root;
  if (!root) return;
  if (position < 0 || position >= PERS_CREW_POSITIONS) {
    std::printf("[persEnterVehicle] crew position %d out of range, using 0\n", position);
    position = 0;
  }

  for (persHitSound& slot : gState.hitSounds) slot = persHitSound{};

  char name[32];
  std::snprintf(name, sizeof name, "posit%d", position + 1);
  OBJECT* posit = nullptr;
  obFindSubObject(&posit, root, name);
  gState.trooperKilled = 0;
  localPlayerSetCrewPosition(position);
  persPublishHealth();
  gState.positNode = posit;

  vehType* type = vehGetType(vehicle);
  const bool person = type && type->Type == VEH_TYPE_PERSON;
  gState.infantryRoot = person ? root : nullptr;
  if (person) posit = nullptr;

  gState.headNode = gState.headTurnNode = gState.eyeNode = nullptr;
  if (posit) {
    obFindDof(&gState.headNode, posit, 50);
    if (gState.headNode) obFindDof(&gState.headTurnNode, gState.headNode, 52);
    if (gState.headTurnNode) obFindDof(&gState.eyeNode, gState.headTurnNode, 51);
    if (gState.eyeNode) gState.eyeNode->flags2 |= 0x2000;
  }
  std::printf("[persEnterVehicle] crew position %d: %s\n", position + 1,
              gState.eyeNode ? "eye node found" : person ? "the soldier's eye" : "no eye node");

  setUpSight(gState.instrument, root, "iview%d", position,
             type && hasText(type->InstGunsightFile[position]));
  setUpSight(gState.gunsight, root, "gview%d", position,
             type && hasText(type->GunsightFile[position]));
  if (gState.gunsight.node)
    std::printf("[persEnterVehicle] gun sight node \"%s\", %d zoom levels\n", gState.gunsight.node->name,
                gState.gunsight.zoomCount);

  if (vehGetPhysicsModel(vehicle)) mlSelectCrewPositionView(root, position + 1);

  vehanimLoadControlFile(type);
  imapUnbindAll();
  vehanimBindControls();
  bindViewControls(type);

  if (vehicle != previous) {
    mlResetViewState();  // the look views and the head's motion start afresh
    gState.eyeSmoke = gState.eyeDust = gState.eyeDustShown = 0.0f;
  } else {
    mlResetLook();  // another seat of the same vehicle looks ahead (unless the look is absolute)
  }
  persSelectCrewView(1);
}

void persLeaveVehicle(vehVehicle* vehicle)
{
  if (!vehicle || vehicle != localPlayer().vehicle) return;
  clearViewNodes();
  gEnteredRoot = nullptr;
  gEnteredVehicle = nullptr;
  localPlayerSetVehicle(nullptr, nullptr, 0);
  localPlayerSetCrewPosition(0);
  persPublishHealth();
  vehanimResetCockpitControls();
  persSightForgetTilt();
}

void persSwitchCrewPosition(int index)
{
  if (index < 0 || index >= PERS_CREW_POSITIONS) index = 0;
  vehVehicle* vehicle = localPlayer().vehicle;
  vehType* type = persCurrentType();
  mlVEHICLE* model = vehicle ? vehGetPhysicsModel(vehicle) : nullptr;
  int fallback = 0;
  if (model && type) {
    const int id = mlGetCrewPositionValue(model);
    if (id != 0 && id != type->MultiCrew[index]) {
      index = 0;
      for (int i = 0; i < PERS_CREW_POSITIONS; i++)
        if (type->MultiCrew[i] == id) {
          index = i;
          break;
        }
      fallback = index;
    }
  } else {
    index = 0;
  }
  persEnterVehicle(vehicle, index);
  if (!vehicle) return;
  if (type && type->Type == VEH_TYPE_PERSON) {
    if (index != 0) persEnterVehicle(vehicle, 0);
    return;
  }
  if (vehGetStateStamp(vehicle, PERS_STATE_DESTROYED) != 0) return;
  if (!gState.eyeNode && fallback != index) {
    index = fallback;
    persEnterVehicle(vehicle, index);
  }
  if (type) persSightSetUpForPosition(type, index);
  mlRefreshPositionWeapons();
  float door = 0.0f;
  if (model && mlGetBombBayDoor(model, index, &door)) vehSetState(vehicle, "bombbaydoor", door);
}

void persTakeVehicle(vehVehicle* vehicle)
{
  persEnterVehicle(vehicle, 0);
  persSwitchCrewPosition(0);
  persClearRememberedSelections();
}

int persOnPositionKey(int pressed, uint32_t functionCode, const imapHandlerInfo*)
{
  if (pressed != 1) return 0;
  if (functionCode < IMAP_MOM_POSITION_1 || functionCode > IMAP_MOM_POSITION_1 + 9) return 0;
  if (persVehicleCategoryIs(VEH_TYPE_PERSON)) return 0;
  persSwitchCrewPosition(int(functionCode - IMAP_MOM_POSITION_1));
  return 0;
}

int persFrameMarked() { return gFrameMarked ? 1 : 0; }

void persPersonaUpdate()
{
  // The vehicle manager marks each frame it ran before the persona's update; the mark is taken
  // here, once a frame.
  gFrameMarked = vehmainTakeFrameMark();
  vehVehicle* vehicle = localPlayer().vehicle;
  mlVEHICLE* model = vehicle ? vehGetPhysicsModel(vehicle) : nullptr;
  OBJECT* root = vehicle ? vehGetModelRoot(vehicle) : nullptr;

  // A model that appeared or was rebuilt since the position was entered: enter it again.
  if (vehicle && root != gEnteredRoot) persSwitchCrewPosition(localPlayer().crewPosition);
  // 1. The own model follows the physics; the sight in use takes its tilt.
  if (model && root) {
    // A soldier's animated object stands where the vehicle manager placed it, at his feet (his
    // body position); the body-frame origin of his physics model lies a centre-of-mass offset
    // below that and would sink him into the ground.
    if (!(root->flags2 & 0x400)) mlUpdateViewModel(model, root);
    if (persIsInternalView()) {
      if (gState.viewMode == 2) persSightNodeTick(&gState.gunsight);
      else if (gState.viewMode == 1) persSightNodeTick(&gState.instrument);
    }
  }
  // 2. Death view while the vehicle is destroyed.
  if (vehicle && vehGetStateStamp(vehicle, PERS_STATE_DESTROYED) != 0) persDeathViewTick();
  else localPlayerSetDeathView(false);
  if (!vehicle) persStopPainSound();
  // 3. Head motion.
  persUpdateHeadMotion();
  // 4. The listener's eye point.
  gState.listenerEye[0] = gState.listenerEye[1] = gState.listenerEye[2] = 0.0f;
  if (model) {
    if (gState.eyeNode && gState.eyeNode->dof) {
      const OBDOF* dof = static_cast<const OBDOF*>(gState.eyeNode->dof);
      const piMATRIX& w = gState.eyeNode->matrix;
      const float p[3] = {dof->fromLocal.e[12], dof->fromLocal.e[13], dof->fromLocal.e[14]};
      for (int j = 0; j < 3; j++)
        gState.listenerEye[j] = p[0] * w.e[j] + p[1] * w.e[4 + j] + p[2] * w.e[8 + j] + w.e[12 + j];
    } else {
      float eye[3];
      mlGetEyePoint(model, eye);
      gState.listenerEye[0] = -eye[0];
      gState.listenerEye[1] = -eye[1];
      gState.listenerEye[2] = eye[2];
    }
  }
  // 5. Physiology.
  persPhysiologyTick();
  // 6. Sounds.
  persSoundTick();
  // 7. Bomb sight at its crew position.
  const vehType* type = persCurrentType();
  if (type && type->BombSightPosition != 0 && type->BombSightPosition == localPlayer().crewPosition)
    persBombsightUpdate();
  // 8. Resupply.
  persResupplyCheck();
  // 9. Gas given in neutral moves nothing: the driver is told which key puts the gearbox in gear.
  persNeutralNoticeTick(vehicle, model, localPlayer().crewPosition);
  // 10. What the placement has to tell (a boat put on dry land).
  persPlacementNoticeTick(model);
  // 11. A death: the player is told he was killed and what to do next.
  persDeathNoticeTick(vehicle, vehicle && vehGetStateStamp(vehicle, PERS_STATE_DESTROYED) != 0);
}

void persGetVehicleVelocity(float velocity[3])
{
  if (!velocity) return;
  velocity[0] = velocity[1] = velocity[2] = 0.0f;
  mlVEHICLE* model = persGetLocalMLModel();
  if (!model || (!persIsInternalView() && gState.externalMode == 2)) return;
  double p[3], v[3], a[3];
  if (mlGetMotion(model, p, v, a) != 0) return;
  // The model's axes: x and y of the physics negated.
  velocity[0] = float(-v[0]);
  velocity[1] = float(-v[1]);
  velocity[2] = float(v[2]);
}

int persHasAmmo() { return localPlayer().vehicle && vehHasAmmunition(localPlayer().vehicle) ? 1 : 0; }

bool persIsOversupplied()
{
  if (!localPlayer().vehicle) return false;
  // A soldier's oversupply is the selected slot's extra clips; vehicles carry none.
  if (persVehicleCategoryIs(VEH_TYPE_PERSON)) return fpFPSGetAmmoInfo(3) > 0;
  return false;
}

