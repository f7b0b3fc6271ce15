// The demo vehicles' 3-D models: the tank, the lorry, the towed gun, the fighter and the launch,
// one file per country's shape. Each is a box model carrying the named parts that the vehicle
// model set-up, the hit code, the animation and the views look up:
//   "extern" holding "lod1" (the drawn body, a tank's with its turret; a tank's a level of detail
//   up to 120 m that also holds its wheels, in "lodwheels" up to 40 m and as one object
//   "wheelrows" in "lodrows" from there, with "lod2" beside it from 120 m on: one object
//   "distant" of the body's, turret's, barrel's and treads' boxes at rest), and beside it the damage
//   part, a still joint "visdamage" (the outside view shows all of "extern", so it stays out):
//   its "lodhulk" (the wreck, rust, hidden until the vehicle is destroyed) and, on a tank, its "crap"
//   holding the hidden turret piece (tagged "visdamage=turret"), thrown off when the turret goes;
//   "hitmap" holding "outside" with one box per damage zone, named as the zone, and on the launch
//   "walk", its deck for soldiers to stand on (the lorry and tank: their tops); "hitbox";
//   "linecollider" holding a "wcontact<n>" joint per unsteered gear at the gear's ground point;
//   a "wstrut<n>" joint per gear number over a "wrotate<n>" joint (tagged "radius <r>") that turns
//   its wheel ("wheel<n>"), a steered wheel's contact and strut under a "wsteer1" joint; the lorry's
//   tow hitch ("hitchmedium") behind its tail; the riders' seats ("fpsseat<n>" joints), four on the
//   lorry's bed, two on the tank's engine deck and two on the launch's deck amidships; the tank's
//   two treads in "lod1", tagged "trackmove <track> 1.0";
//   "vcpit" holding "posit1" and "posit2", each a body -> head -> eye joint chain (each frame turned
//   over; the position laying a turret's gun under a traverse joint of the turret's control, so
//   that his eye turns with the turret); the tank's driver's and the fighter's pilot's position
//   also an instrument panel low ahead of the eye, its dials' needles joints of the instruments'
//   controls ("asikph", "alt1m", "rpm1", "oilpress1"; "clutch", "gearshift"), turning in the panel's plane,
//   and the fighter's cockpit its windscreen frame, sills and the cowling ahead; and "gview2", the gunner's sight joint with its zoom
//   levels over its glass "sightglass" (on a tank under joints of the layer's traverse and
//   elevation, so that the sight looks along the gun);
//   "turret_gun" holding a "connect1" joint (gun 1 of director 1) over a "firepoint1" joint,
//   turned by its layer's traverse and elevation joints ("ttraverse2" and "televate2" on the tank),
//   in "lod1", so that the gun goes with its turret (the traverse joint is tagged
//   "visdamage=turret") and with the level of detail the hulk switch hides;
//   the fighter's "wing_guns" and "cowl_guns" each a "connect1" joint over a "firepoint1";
//   the fighter also "gearup"/"geardn", "flapup"/"flapdn", "enginefast1" (in the group "engf1",
//   tagged "enginefast1")/"engineslow1" and "propa1"/"propa1_vd".
// Joints are named by their description line ("<control><instance>", then the travel "0,0,1"),
// as the tree set-up reads them. The file's z points up (the model reader turns it down, as for every
// model); the vehicle's origin is on the ground under its centre.
#include "modelgen/vehiclemodels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace modelgen {

namespace {

struct Box {
  double c[3];  // centre, file frame (z up)
  double h[3];  // half sizes
};

struct Node {
  enum Kind { GROUP, OBJECT, DOF, LOD } kind = GROUP;
  std::string name;
  std::string comment;   // a joint's control and instance
  double origin[3] = {0, 0, 0};
  double turn[3][2] = {};  // a joint's rotation range in degrees: pitch, roll, yaw (min, max)
  bool hidden = false;     // an object drawn only once something shows it
  bool unseen = false;     // hit geometry: its faces (and those below it) are never drawn, still hit
  bool crew = false;       // a crew position's body, head or eye joint: its frame is across, back and down
  int16_t material = 0;    // 0 the vehicle's paint, 1 the burnt-out wreck's rust, 2 a dial's face, 3 a needle
  double lodRange[2] = {0, 0};  // a level of detail's distances (m): drawn from [0] up to [1]
  std::vector<Box> boxes;  // an object's geometry
  std::vector<Node> children;
};

Node group(const std::string& name, std::vector<Node> children = {})
{
  Node n;
  n.name = name;
  n.children = std::move(children);
  return n;
}

Node object(const std::string& name, std::vector<Box> boxes)
{
  Node n;
  n.kind = Node::OBJECT;
  n.name = name;
  n.boxes = std::move(boxes);
  return n;
}

// `more` follows the travel on its line (a sight's zoom levels).
Node joint(const std::string& control, const double at[3], std::vector<Node> children = {},
           const std::string& more = "")
{
  Node n;
  n.kind = Node::DOF;
  n.name = control.substr(0, 7);
  n.comment = control + "\n0,0,1" + more;  // the joint's control, then its travel: 0 (neutral 0) to 1
  for (int k = 0; k < 3; k++) n.origin[k] = at[k];
  n.children = std::move(children);
  return n;
}

// A joint that never moves (no control), holding parts under a name of any length: the reader
// names a joint by its long name wherever it stands, a group only before the file's first object.
Node still(const std::string& name, std::vector<Node> children)
{
  Node n = group(name, std::move(children));
  n.kind = Node::DOF;
  return n;
}

// A joint that turns: yaw (the vertical axis, a traverse) or pitch (the cross axis, an elevation)
// through +-`degrees` over its control's travel from `low` to `high` (neutral 0 in the middle).
Node turning(const std::string& control, const double at[3], char axis, double degrees, double low, double high,
             std::vector<Node> children)
{
  Node n = joint(control, at, std::move(children));
  n.comment = control + "\n" + std::to_string(low) + ",0," + std::to_string(high);
  const int k = axis == 'y' ? 2 : 0;
  n.turn[k][0] = -degrees;
  n.turn[k][1] = degrees;
  return n;
}

// An instrument's needle: a joint at the dial's centre `at` turning in the panel's plane (about the
// forward axis) clockwise as the pilot sees it, from 9 o'clock at a reading of 0 through `degrees`
// at `top`, over the needle from the centre to the left.
Node needle(const std::string& control, const double at[3], double top, double degrees)
{
  Node n = joint(control, at);
  n.comment = control + "\n0,0," + std::to_string(top);
  n.turn[1][0] = 0;
  n.turn[1][1] = degrees;
  Node hand = object(control.substr(0, 5) + "n", {Box{{at[0] - 0.028, at[1] - 0.008, at[2]}, {0.028, 0.003, 0.005}}});
  hand.material = 3;
  n.children.push_back(hand);
  return n;
}

// A dial on the panel's face (the face toward the crew at `face`, y): its dark face and needle.
struct Gauge {
  std::string control;
  double top;  // the reading at the needle's full turn
};

std::vector<Node> panelWith(const std::vector<Gauge>& gauges, double x, double face, double z, double pitch)
{
  std::vector<Node> out;
  for (size_t i = 0; i < gauges.size(); i++) {
    const double cx = x + (double(i) - double(gauges.size() - 1) / 2) * pitch;
    Node dial = object("dial" + std::to_string(i + 1), {Box{{cx, face - 0.004, z}, {0.065, 0.004, 0.065}}});
    dial.material = 2;
    out.push_back(dial);
    const double centre[3] = {cx, face - 0.008, z};
    out.push_back(needle(gauges[i].control, centre, gauges[i].top, 270));
  }
  return out;
}

// A level of detail drawn from `from` metres up to `to`.
Node level(const std::string& name, double from, double to, std::vector<Node> children)
{
  Node n = group(name, std::move(children));
  n.kind = Node::LOD;
  n.lodRange[0] = from;
  n.lodRange[1] = to;
  return n;
}

Box box(double x, double y, double z, double hx, double hy, double hz)
{
  return Box{{x, y, z}, {hx, hy, hz}};
}

// The six faces of a box as vertices with outward normals. A drawn box's faces go round
// counter-clockwise seen from outside, as the buildings' do, so that the reader's triangles show
// their outer side where culling is on (the own vehicle seen from outside). The hit geometry,
// never drawn, keeps the other turn: its triangles' edges, each in the direction of the first
// triangle that has it, are the vehicle's line colliders, and they stay as they were.
void boxVertices(const Box& b, bool hit, std::vector<FltVertex>& out)
{
  // Each face's corners clockwise from outside: a drawn face takes them the other way round.
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  static const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int f = 0; f < 6; f++)
    for (int k = 0; k < 4; k++) {
      const int corner = faces[f][hit ? k : 3 - k];
      FltVertex v;
      v.x = b.c[0] + ((corner & 1) ? b.h[0] : -b.h[0]);
      v.y = b.c[1] + ((corner & 2) ? b.h[1] : -b.h[1]);
      v.z = b.c[2] + ((corner & 4) ? b.h[2] : -b.h[2]);
      v.nx = normals[f][0];
      v.ny = normals[f][1];
      v.nz = normals[f][2];
      v.opcode = 69;
      out.push_back(v);
    }
}

void collect(const Node& n, std::vector<FltVertex>& vertices, bool unseen = false)
{
  unseen = unseen || n.unseen;
  for (const Box& b : n.boxes) boxVertices(b, unseen, vertices);
  for (const Node& c : n.children) collect(c, vertices, unseen);
}

void emit(FltWriter& w, const Node& n, const std::vector<int32_t>& at, size_t& next, bool unseen = false)
{
  unseen = unseen || n.unseen;
  if (n.kind == Node::GROUP) {
    w.Group(n.name.substr(0, 7));
    if (n.name.size() > 7) w.LongId(n.name);
    if (!n.comment.empty()) w.Comment(n.comment);
  } else if (n.kind == Node::LOD) {
    w.Lod(n.name, n.lodRange[1], n.lodRange[0]);
    if (!n.comment.empty()) w.Comment(n.comment);
  } else if (n.kind == Node::OBJECT) {
    w.Object(n.name.substr(0, 7), n.hidden ? 0x80000000u : 0);
    if (n.name.size() > 7) w.LongId(n.name);
    if (!n.comment.empty()) w.Comment(n.comment);
  } else {
    const double x[3] = {n.origin[0] + 1, n.origin[1], n.origin[2]};
    // The crew view reads an eye joint's frame turned over (third axis down, so the second points
    // back) as a level look ahead. The body and head joints above it turn the view too, so their
    // frames are turned over the same way: a turn of each then goes the same way round, and a look
    // back past the head's quarter turn carries on round instead of swinging back. Every other
    // joint keeps across, ahead and up.
    const double xy[3] = {n.origin[0], n.origin[1] + (n.crew ? -1 : 1), n.origin[2]};
    double axes[9][4] = {};
    for (auto& a : axes) a[0] = a[1] = a[2] = a[3] = 0;
    for (int k = 0; k < 3; k++) {
      axes[3 + k][0] = n.turn[k][0];
      axes[3 + k][1] = n.turn[k][1];
    }
    w.Dof(n.name.substr(0, 7), n.origin, x, xy, axes);
    if (n.name.size() > 7) w.LongId(n.name);
    if (!n.comment.empty()) w.Comment(n.comment);
  }
  // Every node closes its own level, so that a joint never takes the nodes after it as children.
  w.Push();
  FltFace face;
  face.material = n.material;
  face.primaryColour = 127;
  if (unseen) face.flags = 0x04000000u;  // the face record's "hidden" flag
  for (size_t b = 0; b < n.boxes.size(); b++)
    for (int f = 0; f < 6; f++) {
      w.Polygon(face, {at[next], at[next + 1], at[next + 2], at[next + 3]});
      next += 4;
    }
  for (const Node& c : n.children) emit(w, c, at, next, unseen);
  w.Pop();
}

bool usesMaterial(const Node& n, int16_t material)
{
  if (n.material == material) return true;
  for (const Node& c : n.children)
    if (usesMaterial(c, material)) return true;
  return false;
}

FltWriter write(const std::string& shape, const Node& root, std::array<float, 3> colour)
{
  FltWriter w;
  w.Header(1570);
  w.ColourPalette({0xFFFFFF});
  w.Material(0, shape.substr(0, 7), colour.data());
  const float rust[3] = {0.45f, 0.18f, 0.08f};
  w.Material(1, "burnt", rust);
  // The instruments' dark faces and white needles, in the models that carry instruments.
  if (usesMaterial(root, 2)) {
    const float dial[3] = {0.06f, 0.06f, 0.06f}, hand[3] = {0.95f, 0.95f, 0.9f};
    w.Material(2, "dial", dial);
    w.Material(3, "needle", hand);
  }
  std::vector<FltVertex> vertices;
  collect(root, vertices);
  std::vector<int32_t> at = w.VertexPalette(vertices);
  w.Group(shape.substr(0, 7));
  w.LongId(shape);
  w.Push();
  size_t next = 0;
  for (const Node& c : root.children) emit(w, c, at, next);
  w.Pop();
  return w;
}

struct Gear {
  int number;
  double x, y;  // ground point
  double radius;
  double z = 0;  // height of the ground point (a tail wheel's stands above the main wheels')
  bool steered = false;  // turned by the steering: its ground contact and strut hang from a steer joint
};

struct Shape {
  Box body;
  std::vector<std::string> zones;
  std::vector<Gear> gear;
  bool turret;
  bool fighter;
  double eye;  // eye height of the crew positions
  // Effect and service points the vehicle's states and parts look up by name: x across, y ahead,
  // height above the ground (metres).
  std::vector<std::pair<std::string, std::array<double, 3>>> points = {};
  bool tracks = false;  // a tracked vehicle's two treads
  int layer = 2;        // the crew position that lays the turret's gun
  bool allRound = true; // the turret turns all round, else through 30 degrees either way
  bool gunModel = false;  // the gun is a weapon model of its own that the set-up hangs on its joint
  bool hoist = false;     // a jib over the stern whose hook the winch (turret station 3) raises and lowers
  bool stowage = false;   // a deck with stowage points for carried vehicles
  bool director = false;  // a fire director at the gunner's sight laying a gun on the turret's side
  std::vector<Gauge> gauges = {};  // the first position's instruments, left to right
};

// The turret gun's barrel: 3 m long from its attachment joint along the bore.
Box gunBarrel(double along) { return box(0, along, 0, 0.08, 1.5, 0.08); }

// The reader gives a group its long name only while no object has been read yet: the parts with
// long names come first ("linecollider", "turret_gun"), or are objects ("enginefast1").
Node build(const Shape& s)
{
  Node root;
  // Ground contact of each gear.
  Node collider = group("linecollider");
  for (const Gear& g : s.gear) {
    if (g.steered) continue;  // its ground contact turns with its steer joint below
    const double at[3] = {g.x, g.y, g.z};
    collider.children.push_back(joint("wcontact" + std::to_string(g.number), at));
  }
  root.children.push_back(collider);
  // A hoist: the probes that stop it ("pointcollide" joints in the first child of "hoistcollider"),
  // then the jib in the loadout part, luffed through 20 degrees either way by turret station 3's
  // traverse (a falling traverse, the winch winding in, raises the hook), its hook ("hoist") hanging from its tip, 2.5 m out past the stern so that a load hangs
  // clear of the hull. Both groups have long names: they come before any object.
  if (s.hoist) {
    const double pivot[3] = {0, -1.0, s.body.c[2] + s.body.h[2]}, tip[3] = {0, -6.5, pivot[2] + 1.2};
    const double below[3] = {tip[0], tip[1], tip[2] - 0.5};
    root.children.push_back(group("hoistcollider", {group("hprobes", {joint("pointcollide1", tip),
                                                                      joint("pointcollide2", below)})}));
    Node hook = joint("hoist", below, {object("hook", {box(below[0], below[1], below[2], 0.1, 0.1, 0.1)})});
    Node jib = turning("ttraversestops3", pivot, 'x', 20, -1, 1,
                       {object("jib", {box(0, -3.75, pivot[2] + 0.6, 0.1, 2.75, 0.1)}), hook});
    root.children.push_back(group("lodloadout", {jib}));
  }
  // A fire director in the loadout part (hidden, so no geometry): a joint at the gunner's sight
  // whose child's frame gives its line of sight, and the gun it lays, on the turret's right side,
  // turned by its director's traverse convergence and raised by its elevation convergence.
  if (s.director) {
    const double sight[3] = {0.4, 0.5, s.eye}, gun[3] = {1.0, 0.5, s.body.c[2] + s.body.h[2] + 0.4};
    Node director = joint("firedirector1", sight, {joint("dsight1", sight)});
    Node lay = turning("ttraverseconverge1_1", gun, 'y', 180, -1, 1,
                       {turning("televateconverge1_1", gun, 'x', 180, -1, 1, {joint("connect1", gun)})});
    root.children.push_back(group("lodloadout", {director, lay}));
  }
  // The fighter's guns, one mount for each country's loadout: in the left wing and over the
  // engine cowling; a joint for the gun and its muzzle, no geometry of their own.
  if (s.fighter) {
    const double wing[3] = {-2.0, 0.3, 1.8}, wingMuzzle[3] = {-2.0, 1.3, 1.8};
    const double cowl[3] = {0.3, 2.0, 2.5}, cowlMuzzle[3] = {0.3, 3.3, 2.5};
    root.children.push_back(group("wing_guns", {joint("connect1", wing, {joint("firepoint1", wingMuzzle)})}));
    root.children.push_back(group("cowl_guns", {joint("connect1", cowl, {joint("firepoint1", cowlMuzzle)})}));
  }
  // The fast-turning engine part's group comes next, tagged "enginefast1": the reader keeps a
  // group as a node of its own, with its description, only while no object has been read before
  // it. The other state parts are plain objects named by their state.
  if (s.fighter) {
    root.children.push_back(group("engf1", {object("enginefast1", {box(0, 3.4, 1.2, 0.3, 0.1, 0.3)})}));
    root.children.back().comment = "enginefast1";
    for (const char* name : {"gearup", "geardn", "flapup", "flapdn"})
      root.children.push_back(group(name, {object(std::string(name) + "_p", {box(0, 0, 1, 0.1, 0.1, 0.1)})}));
    root.children.push_back(object("engineslow1", {box(0, 3.4, 1.2, 0.3, 0.1, 0.3)}));
  }
  // A tank's turret stands on the body and turns on its ring with its layer's traverse
  // ("ttraverse<position>" all round, or "ttraversestops<position>" within its stops); its gun lies
  // halfway up the turret's side and rises on its trunnions with his elevation ("televate<position>",
  // 15 degrees either way). A towed gun's barrel lies on its carriage.
  const double top = s.body.c[2] + s.body.h[2];
  const bool turretZone = std::find(s.zones.begin(), s.zones.end(), "turret") != s.zones.end();
  const Box turretBox = box(0, 0.5, top + 0.4, 0.9, 1.2, 0.4);
  const std::string layer = std::to_string(s.layer);
  const double ring[3] = {0, 0.5, top};
  const double bore = turretZone ? turretBox.c[2] : top;
  const double trunnion[3] = {0, 0.9, bore};
  // The layer's traverse joint. A rising traverse turns the turret clockwise seen from above (to
  // the right, as the right key and the mouse moved right ask); the joint's yaw counts the other
  // way. The gunner's eye hangs from a joint of the same control, so that it looks where the
  // turret points.
  auto traverse = [&](std::vector<Node> children) {
    Node t = s.allRound ? turning("ttraverse" + layer, ring, 'y', 180, -0.5, 0.5, std::move(children))
                        : turning("ttraversestops" + layer, ring, 'y', 30, -1, 1, std::move(children));
    std::swap(t.turn[2][0], t.turn[2][1]);
    return t;
  };
  Node turret;
  if (s.turret) {
    const double mount[3] = {0, 0.5, bore};
    const double muzzle[3] = {0, 3.5, bore};
    // The barrel drawn with the model, or by the weapon model of its own (in the joint's frame).
    std::vector<Node> carried = {joint("firepoint1", muzzle)};
    if (!s.gunModel) {
      Box barrel = gunBarrel(2);
      barrel.c[2] = bore;
      carried.insert(carried.begin(), object("gun", {barrel}));
    }
    Node gun = group("turret_gun", {joint("connect1", mount, carried)});
    turret = traverse({turning("televate" + layer, trunnion, 'x', 15, -1, 1, {gun})});
    if (turretZone) {
      // The turret turns with its ring, after its gun's group (which keeps its long name only
      // before the first object). Its joint carries the damage part's tag: a destroyed turret goes
      // from the body with its gun.
      turret.children.push_back(object("turret", {turretBox}));
      turret.comment += "\nvisdamage=turret";
    }
  }
  // The drawn body (with its turret and gun, and its tracks, whose texture runs with their travel)
  // and the wreck: the hulk switch hides the whole level of detail. The turret comes first, for
  // its gun's group's long name.
  // A tracked vehicle's body is drawn in two levels of detail: near, every part on its own (the
  // turret turning, the treads running, a wheel on each strut), and from kFarFrom metres one
  // object of the body's, turret's, barrel's and treads' boxes as they stand at rest, drawn at
  // once, the treads reaching down to the ground in place of the wheels (at that range a wheel is
  // a pixel or two under the hull, and twelve boxes more would treble the far level's
  // triangles); the near parts' joints are not posed while it shows.
  constexpr double kFarFrom = 120, kFarTo = 1e9;  // the far level is never switched off by distance
  Node lod1 = s.tracks ? level("lod1", 0, kFarFrom, {}) : group("lod1");
  std::vector<Box> distant = {s.body};
  if (s.turret) lod1.children.push_back(turret);
  if (s.turret && turretZone) distant.push_back(turretBox);
  if (s.turret) {
    Box barrel = gunBarrel(2);  // where the drawn barrel or the gun model's lies: 0.5 to 3.5 m ahead
    barrel.c[2] = bore;
    distant.push_back(barrel);
  }
  lod1.children.push_back(object("body", {s.body}));
  if (s.tracks)
    for (int t = 1; t <= 2; t++) {
      const double x = (t == 1 ? -1 : 1) * (s.body.h[0] + 0.1);
      const Box tread = box(x, s.body.c[1], s.body.c[2] - s.body.h[2] + 0.3, 0.1, s.body.h[1], 0.3);
      lod1.children.push_back(object(t == 1 ? "tread_l" : "tread_r", {tread}));
      lod1.children.back().comment = "trackmove " + std::to_string(t) + " 1.0";
      // Far off, the tread reaches down to the ground its wheels stand on and stands for them.
      Box reach = tread;
      const double top = tread.c[2] + tread.h[2];
      reach.c[2] = reach.h[2] = top / 2;
      distant.push_back(reach);
    }
  const size_t externAt = root.children.size();
  root.children.push_back(group("extern", {lod1}));
  if (s.tracks) {
    root.children[externAt].children.push_back(level("lod2", kFarFrom, kFarTo, {object("distant", distant)}));
  }
  // The damage part: the wreck and the loose pieces, found there by the model's set-up. It comes
  // after objects, so it is a still joint, which keeps its long name.
  // The wreck is the body burnt out to rust.
  Node hulk = object("hulk", {s.body});
  hulk.material = 1;
  Node damage = still("visdamage", {group("lodhulk", {hulk})});
  // The hit map: its outer skin, a box per damage zone stacked through the body, named as the zone;
  // the turret's zone is the turret on top.
  Node outside = group("outside");
  const double n = double(s.zones.size() - (turretZone ? 1 : 0));
  size_t i = 0;
  for (const std::string& zone : s.zones) {
    if (zone == "turret") {
      outside.children.push_back(object(zone, {turretBox}));
      continue;
    }
    const double len = 2 * s.body.h[1] / n;
    const double y = -s.body.h[1] + len * (double(i++) + 0.5) + s.body.c[1];
    outside.children.push_back(object(zone, {box(s.body.c[0], y, s.body.c[2], s.body.h[0], len / 2, s.body.h[2])}));
  }
  // The hit parts are hit and collided with, never drawn: they would show around a crew member's
  // eye, where the exterior they stand for is hidden.
  Node hitmap = group("hitmap", {outside});
  hitmap.unseen = true;
  // The hoist's box: what its hook and probes must not run into (the wheelhouse, clear of the hook's line).
  // A deck to walk on: the part of the hit map that soldiers stand on ("walk"): the launch's, and
  // the top of a vehicle whose riders sit on it (the lorry's bed, the tank's engine deck), where a
  // rider who gets off stands.
  const bool riders = std::any_of(s.points.begin(), s.points.end(),
                                  [](const auto& p) { return p.first.rfind("fpsseat", 0) == 0; });
  if (s.stowage || riders) {
    const double deckTop = s.body.c[2] + s.body.h[2];
    hitmap.children.push_back(
        group("walk", {object("walkdeck", {box(0, 0, deckTop + 0.02, s.body.h[0] - 0.1, s.body.h[1] - 0.2, 0.02)})}));
  }
  if (s.hoist) hitmap.children.push_back(object("hoistbox", {box(0, 2.0, s.body.c[2] + s.body.h[2] + 0.3, 1.0, 0.6, 0.3)}));
  root.children.push_back(hitmap);
  root.children.push_back(group("hitbox", {object("hitbox", {s.body})}));
  root.children.back().unseen = true;
  std::vector<Node> wheels;  // a tracked vehicle's, gathered for their own level
  // The strut over each wheel, and the wheel turning on its axle by its radius. A steered wheel's
  // steer joint ("wsteer", one steering value for all) turns its ground contact, strut and wheel
  // 30 degrees either way about the upright through its hub.
  for (const Gear& g : s.gear) {
    const double hub[3] = {g.x, g.y, g.z + g.radius};
    Node axle = joint("wrotate" + std::to_string(g.number), hub,
                      {object("wheel" + std::to_string(g.number), {box(g.x, g.y, hub[2], 0.15, g.radius, g.radius)})});
    axle.comment += "\nradius " + std::to_string(g.radius);
    Node strut = joint("wstrut" + std::to_string(g.number), hub, {axle});
    if (!g.steered) {
      // A tracked vehicle's wheels belong to its near level of detail, and within it to a level
      // of their own (below).
      (s.tracks ? wheels : root.children).push_back(strut);
      continue;
    }
    const double ground[3] = {g.x, g.y, g.z};
    root.children.push_back(
        turning("wsteer1", hub, 'y', 30, 1, -1, {joint("wcontact" + std::to_string(g.number), ground), strut}));
  }
  // A tracked vehicle's wheels, each on its strut, are drawn up to kWheelsTo metres; from there
  // to the far level one object stands for them, a box along each row of wheels from the ground
  // up into the hull, drawn at once (beyond that range a wheel is a few pixels under the hull and
  // its strut's play not seen, and twelve wheels would be twelve draws a tank).
  if (s.tracks && !wheels.empty()) {
    constexpr double kWheelsTo = 40;
    Node& lod1 = root.children[externAt].children[0];
    std::vector<Box> rows;
    for (int side : {-1, 1}) {
      double x = 0, lo = 1e9, hi = -1e9, r = 0;
      int n = 0;
      for (const Gear& g : s.gear)
        if (!g.steered && (g.x < 0) == (side < 0)) {
          x += g.x, lo = std::min(lo, g.y - g.radius), hi = std::max(hi, g.y + g.radius), r = std::max(r, g.radius), n++;
        }
      if (n) rows.push_back(box(x / n, (lo + hi) / 2, r, 0.15, (hi - lo) / 2, r));
    }
    lod1.children.push_back(level("lodwheels", 0, kWheelsTo, std::move(wheels)));
    lod1.children.push_back(level("lodrows", kWheelsTo, kFarFrom, {object("wheelrows", rows)}));
  }
  // The cockpit: two crew positions, each a body, head and eye joint chain.
  Node cockpit = group("vcpit");
  for (int p = 1; p <= 2; p++) {
    // The fighter's pilot sits on its centre line, behind the engine.
    const double seat[3] = {p == 1 ? (s.fighter ? 0.0 : -0.4) : 0.4, 0.5, s.eye};
    Node body = joint("body1", seat, {joint("head1", seat, {joint("eye1", seat)})});
    for (Node* n = &body; n; n = n->children.empty() ? nullptr : &n->children[0]) n->crew = true;
    Node position = group("posit" + std::to_string(p), {body});
    if (p == 1 && !s.gauges.empty()) {
      // The panel low ahead of the eye, its dials on the face toward him: the fighter's 0.8 m
      // ahead under a view over the nose, the tank driver's 0.6 m ahead under his view slit.
      const double ahead = s.fighter ? 0.8 : 0.6, below = s.fighter ? 0.34 : 0.25;
      const double face = seat[1] + ahead, z = seat[2] - below;
      Node board = object("panel", {box(seat[0], face + 0.05, z, s.fighter ? 0.46 : 0.3, 0.05, s.fighter ? 0.13 : 0.1)});
      position.children.push_back(board);
      for (Node& n : panelWith(s.gauges, seat[0], face, z, s.fighter ? 0.2 : 0.18)) position.children.push_back(n);
    }
    if (p == 1 && s.fighter) {
      // The windscreen's frame 0.8 m ahead (two posts and the top bow), the cockpit's sills at his
      // sides and the engine's cowling ahead, its top 0.25 m under the eye: the way ahead shows over
      // the nose, the ground a few degrees below the horizon.
      const double e = s.eye, y = seat[1] + 0.8;
      position.children.push_back(object("postl", {box(-0.42, y, e + 0.12, 0.02, 0.02, 0.24)}));
      position.children.push_back(object("postr", {box(0.42, y, e + 0.12, 0.02, 0.02, 0.24)}));
      position.children.push_back(object("bow", {box(0, y, e + 0.36, 0.44, 0.02, 0.02)}));
      position.children.push_back(object("silll", {box(-0.52, seat[1], e - 0.25, 0.03, 0.8, 0.1)}));
      position.children.push_back(object("sillr", {box(0.52, seat[1], e - 0.25, 0.03, 0.8, 0.1)}));
      position.children.push_back(object("cowl", {box(0, y + 1.05, e - 0.7, 0.5, 0.95, 0.45)}));
    }
    // The position that lays a turret's gun turns with the turret.
    cockpit.children.push_back(s.turret && p == s.layer ? traverse({position}) : position);
  }
  root.children.push_back(cockpit);
  // The gunner's sight: a joint at the second position's eye whose line carries the sight's two
  // zoom levels (field of view in degrees). The sight view takes its frame from the first plain
  // node below the joint, the sight's glass (a speck never drawn: the reader drops an empty object); on a tank the sight hangs from
  // joints of the layer's traverse and elevation, so that it looks along the gun.
  const double sight[3] = {0.4, 0.5, s.eye};
  Node glass = object("sightglass", {box(sight[0], sight[1], sight[2], 0.01, 0.01, 0.01)});
  glass.unseen = true;
  Node gunSight = joint("gview2", sight, {glass}, " 30 10");
  if (s.turret) {
    // The sight view reads a pitch of its frame the other way round from the gun's: its elevation
    // joint turns the other way, so that the gun's rise lifts the view.
    Node elevation = turning("televate" + layer, trunnion, 'x', 15, -1, 1, {gunSight});
    std::swap(elevation.turn[0][0], elevation.turn[0][1]);
    gunSight = traverse({elevation});
  }
  root.children.push_back(gunSight);
  // Effect points (smoke, fire, dust, wakes, screws) and the mobile-spawn deploy point: bare joints.
  for (const auto& [name, p] : s.points) {
    const double at[3] = {p[0], p[1], p[2]};
    root.children.push_back(joint(name, at));
  }
  // The piece a destroyed turret throws off, among the loose pieces, tagged with the part it
  // belongs to and hidden until then.
  if (turretZone) {
    Node piece = object("turretpiece", {turretBox});
    piece.comment = "visdamage=turret";
    piece.hidden = true;
    damage.children.insert(damage.children.begin(), group("crap", {piece}));
  }
  root.children.push_back(damage);
  // The deck, on which carried vehicles stand, and its two stowage points ("vehseat" joints).
  if (s.stowage) {
    const double top2 = s.body.c[2] + s.body.h[2];
    root.children.push_back(object("deck", {box(0, 0, top2 + 0.02, s.body.h[0] - 0.1, s.body.h[1] - 0.2, 0.02)}));
    for (int k = 1; k <= 2; k++) {
      const double at[3] = {0, k == 1 ? 1.5 : -1.5, top2 + 0.04};
      root.children.push_back(joint("vehseat" + std::to_string(k), at));
    }
  }
  if (s.fighter) {
    // The propeller on the engine's thrust line: its blades, and its hub. Both fade as it spins up
    // (the blades are a blur then); at rest they stand across and down, under the pilot's view
    // ahead over the cowling, not a disc over it.
    root.children.push_back(
        object("propa1", {box(0, 3.5, 1.1, 0.08, 0.05, 0.7), box(0, 3.5, 1.8, 1.4, 0.05, 0.08)}));
    root.children.push_back(object("propa1_vd", {box(0, 3.5, 1.8, 0.15, 0.1, 0.15)}));
  }
  return root;
}

}  // namespace

std::vector<std::pair<std::string, FltWriter>> vehicleModels()
{
  std::vector<std::pair<std::string, FltWriter>> out;
  // Each in its type's folder: "vehicles/<kind>/<type>/<shape>.flt".
  auto both = [&](const char* folder, const char* a, const char* b, const Shape& s, std::array<float, 3> colour) {
    const Node root = build(s);
    out.emplace_back(std::string("vehicles/") + folder + "/" + a + ".flt", write(a, root, colour));
    out.emplace_back(std::string("vehicles/") + folder + "/" + b + ".flt", write(b, root, colour));
  };
  std::vector<Gear> tank;
  for (int side = 0; side < 2; side++) {
    const double x = side ? 1.3 : -1.3;
    tank.push_back({1 + side, x, 2.6, 0.35});
    for (int k = 0; k < 5; k++) tank.push_back({3 + side * 5 + k, x, 1.6 - k, 0.35});
  }
  Shape tankShape{box(0, 0, 1.2, 1.5, 3.2, 0.8), {"hull", "turret", "engine", "lefttread", "righttread"}, tank, true, false, 2.0,
        {{"exhaust", {-0.6, -3.2, 1.6}}, {"track_l", {-1.3, -3.0, 0.1}},
         {"track_r", {1.3, -3.0, 0.1}}, {"hfire1", {0, 0, 2.0}}, {"tfire1", {0, -2.0, 2.0}}, {"tfire2", {0, 0.5, 2.4}},
         {"fpsseat1", {-0.8, -2.4, 2.0}}, {"fpsseat2", {0.8, -2.4, 2.0}}},
        true, 2, true, true};
  tankShape.director = true;
  // The driver's road speed, clutch (engaging as the engine speeds up) and gear.
  tankShape.gauges = {{"asikph", 60}, {"clutch", 1}, {"gearshift", 5}};
  both("ground/tank", "warden", "panzerwagen", tankShape, {0.35f, 0.4f, 0.3f});
  // The tanks' gun, the weapon model their loadouts name ("weaponobject tankgun"): the barrel from
  // its attachment joint forward, in the joint's frame.
  {
    Node gun;
    gun.children.push_back(object("gun", {gunBarrel(1.5)}));
    out.emplace_back("vehicles/ground/tank/tankgun.flt", write("tankgun", gun, {0.3f, 0.33f, 0.27f}));
  }
  both("ground/truck", "lorry", "lastwagen",
       {box(0, 0, 1.3, 1.1, 2.8, 0.9), {"chassis", "engine", "frontleftwheel"},
        {{1, -0.9, 1.8, 0.45, 0, true}, {2, 0.9, 1.8, 0.45, 0, true}, {3, -0.9, -1.6, 0.45}, {4, 0.9, -1.6, 0.45}},
        false, false, 1.8,
        {{"exhaust", {0.8, -2.8, 0.4}}, {"hfire1", {0, 1.8, 2.2}}, {"deploy", {0, -4.0, 0}},
         {"hitchmedium", {0, -3.1, 0.6}}, {"fpsseat1", {-0.6, -0.6, 2.2}}, {"fpsseat2", {0.6, -0.6, 2.2}},
         {"fpsseat3", {-0.6, -1.8, 2.2}}, {"fpsseat4", {0.6, -1.8, 2.2}}}},
       {0.4f, 0.38f, 0.3f});
  both("ground/gun", "fieldgun", "feldkanone",
       {box(0, 0, 0.8, 0.9, 1.6, 0.5), {"shield", "barrel", "carriage"}, {{1, -0.8, 0, 0.5}, {2, 0.8, 0, 0.5}, {3, 0, -2.5, 0.1}}, true,
        false, 1.2, {{"hfire1", {0, 0, 1.4}}}, false, 1, false},
       {0.3f, 0.33f, 0.28f});
  Shape fighterShape{box(0, -0.8, 1.8, 0.6, 4.2, 0.6), {"fuselage", "engine", "lwing", "rwing", "prop"},
        {{1, -1.8, 1, 0.35}, {2, 1.8, 1, 0.35}, {3, 0, -5, 0.15, 1.0}}, false, true, 2.4,
        {{"exhaust", {0.4, 2.8, 1.6}}, {"hfire1", {0, 2.4, 2.4}}, {"wtip_l", {-4.5, 0, 1.8}}, {"wtip_r", {4.5, 0, 1.8}}}};
  // The pilot's air speed, height (a turn a 1000 m), engine speed and oil pressure.
  fighterShape.gauges = {{"asikph", 700}, {"alt1m", 1000}, {"rpm1", 3500}, {"oilpress1", 1}};
  both("air/fighter", "kestrel", "falke", fighterShape, {0.5f, 0.52f, 0.48f});
  // The boats' stern floats (gear 3 and 4) stand 1.5 m abaft the middle, near the pivot a boat
  // turns about, so that their brakes steer it on water (boat.cmp says more).
  both("sea/boat", "launch", "hafenboot",
       {box(0, 0, 0.9, 1.3, 4.0, 0.7), {"hull", "engine", "bowfloat", "sternfloat"},
        {{1, -1.1, 3, 0.5}, {2, 1.1, 3, 0.5}, {3, -1.1, -1.5, 0.5}, {4, 1.1, -1.5, 0.5}}, false, false, 1.9,
        {{"exhaust", {0, -1.0, 2.2}}, {"hfire1", {0, 0, 1.6}}, {"wake_l", {-1.0, -4.0, 0.3}}, {"wake_r", {1.0, -4.0, 0.3}},
         {"lscrew", {-0.5, -4.1, 0.1}}, {"rscrew", {0.5, -4.1, 0.1}}, {"fpsseat1", {-0.8, -1.0, 1.7}},
         {"fpsseat2", {0.8, -1.0, 1.7}}}, false, 2, true, false, true, true},
       {0.55f, 0.5f, 0.42f});
  // The automatic gun the emplacements carry: a turning mount over an elevating barrel, the
  // muzzle ("aifire") and the gunner's eye ("aiview").
  {
    Node gun;
    const double pivot[3] = {0, 0, 0.8}, muzzle[3] = {0, 2.4, 0.8}, eye[3] = {0, -0.5, 1.4};
    Node elevate = joint("aielevate", pivot, {object("barrel", {box(0, 1.2, 0.8, 0.08, 1.2, 0.08)}), joint("aifire", muzzle)});
    Node traverse = joint("aitraverse", pivot, {object("mount", {box(0, 0, 0.4, 0.5, 0.5, 0.4)}), elevate, joint("aiview", eye)});
    gun.children.push_back(traverse);
    out.emplace_back("models/aagun.flt", write("aagun", gun, {0.3f, 0.32f, 0.28f}));
  }
  return out;
}

}  // namespace modelgen
