// Gun sights and scopes: reticle programs (small files of drawing commands) read into two sight
// contexts, their interpreter, the tilting sight node, the sight view's render hook and the
// infantry's full-screen scope overlays.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/core/cfg.h"
#include "app/core/file.h"
#include "app/core/localplayer.h"
#include "app/core/mathutil.h"
#include "ob/ob.h"
#include "ogl/dds.h"
#include "ogl/font.h"
#include "ogl/ldpix.h"
#include "pers/pers.h"
#include "pers/persprivate.h"
#include "pers/sightprivate.h"
#include "veh/vehicle.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

namespace {

// Turns reticle programs into sight pictures. A text is parsed once into a context's command list,
// with ballistic tables built on the way, and persSightDraw then runs that list through a shared
// interpreter at each drawing. Commands change interpreter state or add lines and text to batches,
// which flush sends to the current canvas. Separately, a context keeps a tilt matrix that is
// computed at set-up, turned by the knob and written into the sight node by its tick. Contexts
// must be reset and loaded before their tilt is set, because the tilt needs the first ballistic
// table.
const float kUnitsPerDegree = 17.777779f;
// Sight vertices share this depth, so x and y alone decide where a mark appears in the field of
// view.
const float kDepth = 1000.0f;
const piRGBA kBlack = 0xff000000u;
const piRGBA kWhite = 0xffffffffu;
const int kBatchVertices = 2048;
// Groups must hold whole primitives: 500 is even, so no line is split, and 480 is 80 quads of 6
// vertices.
const int kLineGroup = 500;
const int kTextGroup = 480;
// Texts are stored up to 175 characters but drawn only up to 32, the size of putText's stack
// buffers.
const size_t kTextRoom = 175;
const size_t kTextDrawn = 32;

enum Code {
  kNone, kMag, kFov, kThinLine, kThickLine, kTriangle, kTriangleFill, kText, kTextScaleX, kTextScaleY,
  kAngleRangeOn, kAngleRangeOff, kPitchLadder, kAmmoType, kPos, kRange, kLine, kRangeLine, kPitchScale,
  kEndPitchLadder, kAngleOffset, kRangeAngleMin, kRangeAngleMax, kUseTilt, kRangeReadout, kLadder,
  kBearingLadder, kTorpedoSolution, kMax, kCodes
};
// The order must match the Code values, since a keyword's position here is its code.
constexpr const char* kKeywords[kCodes] = {
    "none", "mag", "fov", "thinline", "thickline", "triangle", "trianglefill", "text", "textscalex",
    "textscaley", "anglerangeon", "anglerangeoff", "pitchladder", "ammotype", "pos", "range", "line",
    "rangeline", "pitchscale", "endpitchladder", "angleoffset", "setrangeanglemin", "setrangeanglemax",
    "usetilt", "setrangereadout", "ladder", "bearingladder", "torpedosolution", "max",
};

// The keywords by length and first letter: the first keyword of each pair, and after each keyword
// the next of the same length and letter (kNone ends a chain; "none" itself is never looked up).
constexpr size_t kLongestKeyword = 16;
struct KeywordIndex {
  uint8_t first[kLongestKeyword + 1][26] = {};
  uint8_t next[kCodes] = {};
  uint8_t length[kCodes] = {};
  constexpr KeywordIndex()
  {
    // Running backwards and putting each keyword at the head leaves the chains in ascending order:
    // a ten-letter key starting with "t" is compared with "textscalex" first, then "textscaley".
    for (int i = kCodes - 1; i > kNone; i--) {
      size_t n = 0;
      while (kKeywords[i][n]) n++;
      length[i] = uint8_t(n);
      // Keywords must start with a lower-case letter and have at most 16 characters. Anything else
      // would index outside the table, which a constexpr constructor turns into a build error.
      uint8_t& head = first[n][kKeywords[i][0] - 'a'];
      next[i] = head;
      head = uint8_t(i);
    }
  }
};
constexpr KeywordIndex kKeywordIndex;

// The code of a key of `length` characters; kNone for none (keywords are matched case and all).
int keywordCode(const char* key, size_t length)
{
  // Both checks guard the table indices below. The caller has already refused empty keys.
  if (length > kLongestKeyword || key[0] < 'a' || key[0] > 'z') return kNone;
  for (int i = kKeywordIndex.first[length][key[0] - 'a']; i != kNone; i = kKeywordIndex.next[i])
    if (std::memcmp(key, kKeywords[i], length) == 0) return i;
  return kNone;
}

// A command's argument: numbers, a text, a ballistic table (one of its context's) or a ladder.
struct Argument {
  // The meaning depends on the keyword: coordinates in file order for most, x1, x2, range 1, range
  // 2 for "rangeline", and minimum, maximum, length for "ladder".
  float n[6] = {};
  std::string text;
  const persBallisticTable* table = nullptr;
  int orientation = 0, sign = 1, source = 0;  // ladder
};

// Held in place: a program's commands cost no allocation each once their list has held as many.
struct Command {
  int code = kNone;
  Argument arg;
};

struct Context {
  std::vector<Command> commands;
  // The ballistic tables of the "ammotype" commands, in their order: the first `tablesUsed` belong
  // to the commands held; the rest are kept for the next program, so a table costs no allocation
  // once the context has held as many.
  std::vector<std::unique_ptr<persBallisticTable>> tables;
  // Going back to 0 frees the tables for reuse without releasing them. Commands that point to them
  // must be cleared at the same time.
  size_t tablesUsed = 0;
  // The first non-torpedo table of the program. It is the precondition for tilting the sight and
  // for the range readout.
  const persBallisticTable* firstTable = nullptr;
  // tiltReference is the alignment found at set-up. tiltResult is that alignment with the knob's
  // turn applied, and is what the node receives.
  piMATRIX tiltReference, tiltResult;
  int useTilt = 0;
  OBJECT* tiltNode = nullptr;
};
Context gContexts[2];

// Interpreter state, shared by both contexts.
struct Interpreter {
  // offset moves marks sideways and range selects the elevation, but both take effect only while a
  // table is set.
  float offset = 0, range = 0, angleOffset = 0, pitchScale = 1;
  const persBallisticTable* table = nullptr;
  bool polar = false;
};
Interpreter gInterpreter;
float gTextScale[2] = {1.0f, 1.0f};
// The last "ladder" command's offset, which filled triangles add to their position.
// persDrawSightNodes sets it to zero before drawing.
float gLadder[2] = {0.0f, 0.0f};
float gBaseFov = 90.0f;
// The size of the field-of-view window against the sight units of the field drawn in: below 1
// while the zoom keys magnify the view, so that the window keeps the size it opened at.
float gWindowScale = 1.0f;

// The batches of one program run.
std::vector<piLVERTEX> gLines, gText;

// The sight textures: the field-of-view window and the four scope overlays.
int gFovTexture = -1;
int gScopeTextures[4] = {-1, -1, -1, -1};  // British, French, German, binoculars

class GraphicsCanvas : public persSightCanvas {
 public:
  void Field(float degrees) override {
    piSetProjection(piFloatToDword(degrees), piGetNearDistance(), piGetFarDistance());
  }
  void Lines(const piLVERTEX* v, int count) override {
    piSetTexture(-1, 0);
    piDrawPrimitive(GL_LINES, 1, v, count);
  }
  void Triangles(const piLVERTEX* v, int count, int texture) override {
    piSetTexture(texture, 0);
    // Textured pieces (the window, the text) show through their texture's alpha.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    // Blending is switched on for textured pieces only, and the attribute push and pop restores
    // whatever was set before.
    if (texture >= 0) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    piDrawPrimitive(GL_TRIANGLES, 1, v, count);
    glPopAttrib();
    piSetTexture(-1, 0);
  }
};
GraphicsCanvas gGraphics;
persSightCanvas* gCanvas = &gGraphics;

piLVERTEX vertex(float x, float y, piRGBA colour, float u = 0, float v = 0)
{
  piLVERTEX p{};
  p.x = x;
  p.y = y;
  p.z = kDepth;
  p.color = colour;
  p.u = u;
  p.v = v;
  return p;
}

void flush()
{
  // A full batch of 2048 line vertices goes out as four groups of 500 and one of 48.
  for (size_t i = 0; i < gLines.size(); i += kLineGroup)
    gCanvas->Lines(&gLines[i], int(std::min<size_t>(kLineGroup, gLines.size() - i)));
  const int font = fontGetTexture(0);
  for (size_t i = 0; i < gText.size(); i += kTextGroup)
    gCanvas->Triangles(&gText[i], int(std::min<size_t>(kTextGroup, gText.size() - i)), font);
  gLines.clear();
  gText.clear();
}

// A full batch is drawn before more is added, so nothing is lost past its capacity.
void addLine(float x1, float y1, float x2, float y2)
{
  // The check leaves room for both ends, so a line is never divided between two batches.
  if (gLines.size() + 2 > size_t(kBatchVertices)) flush();
  gLines.push_back(vertex(x1, y1, kBlack));
  gLines.push_back(vertex(x2, y2, kBlack));
}

void quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, piRGBA c)
{
  const piLVERTEX v[6] = {vertex(x1, y1, c), vertex(x2, y2, c), vertex(x3, y3, c),
                          vertex(x1, y1, c), vertex(x3, y3, c), vertex(x4, y4, c)};
  gCanvas->Triangles(v, 6, -1);
}

// Range shift: the elevation of the current range, only while a ballistic table is set.
void rangeShift(float& x, float& y)
{
  if (!gInterpreter.table) return;
  x += gInterpreter.offset;
  // Longer ranges need more elevation and so lower the mark: an elevation of 2 moves it down by
  // about 35.6 units.
  y -= kUnitsPerDegree * persSightElevation();
}

// Pitch scale, then the polar transform (x is a radius).
void scalePolar(float& x, float& y)
{
  y *= gInterpreter.pitchScale;
  if (gInterpreter.polar) {
    // In polar mode y is an arc instead of a height. With pitch scale 1 and no angle offset, y
    // 1600 is about 1.571 radians, so a radius of 100 ends up at roughly (0, 100).
    const float angle = y * 0.000982f + 0.017453f * gInterpreter.angleOffset;
    const float r = x;
    x = r * std::cos(angle);
    y = r * std::sin(angle);
  }
}

void shiftThenScale(float& x, float& y)
{
  // Shifting first lets the elevation pass through the polar transform, so it turns a mark around
  // the centre instead of lowering it.
  rangeShift(x, y);
  scalePolar(x, y);
}

void resetInterpreter() { gInterpreter = Interpreter{}; }

// ---- drawing per keyword ----

void drawFov(const Argument& a)
{
  // The window is drawn at once while lines and text are batched, so earlier marks must go out
  // first to keep the program's order.
  flush();
  // e is half the window's side: 20 at window scale 1 gives about 355.6 units in each direction
  // from the centre.
  const float e = kUnitsPerDegree * a.n[0] * gWindowScale;
  const float far = 10000.0f;
  const piLVERTEX w[6] = {vertex(-e, -e, kWhite, 0, 1), vertex(e, -e, kWhite, 1, 1), vertex(e, e, kWhite, 1, 0),
                          vertex(-e, -e, kWhite, 0, 1), vertex(e, e, kWhite, 1, 0), vertex(-e, e, kWhite, 0, 0)};
  gCanvas->Triangles(w, 6, gFovTexture);
  // Four black pieces fill everything around the window out to 10000 units, so nothing of the
  // world shows beside it.
  quad(-far, e, far, e, far, far, -far, far, kBlack);      // above
  quad(-far, -far, far, -far, far, -e, -far, -e, kBlack);  // below
  quad(-far, -e, -e, -e, -e, e, -far, e, kBlack);          // left
  quad(e, -e, far, -e, far, e, e, e, kBlack);              // right
}

void drawThinLine(const Argument& a)
{
  float x1 = a.n[0], y1 = a.n[1], x2 = a.n[2], y2 = a.n[3];
  shiftThenScale(x1, y1);
  shiftThenScale(x2, y2);
  addLine(x1, y1, x2, y2);
}

void drawThickLine(const Argument& a)
{
  float x1 = a.n[0], y1 = a.n[1], x2 = a.n[2], y2 = a.n[3];
  const float w = a.n[4];
  // Only the shift is applied to the ends. The scaling and polar steps follow on the corners, so
  // the band's width bends and scales with them.
  rangeShift(x1, y1);
  rangeShift(x2, y2);
  float dx = x2 - x1, dy = y2 - y1;
  const float len = std::sqrt(dx * dx + dy * dy);
  // A line of no length skips the division and keeps a zero direction, which collapses the band to
  // a point.
  if (len > 0.0f) {
    dx /= len;
    dy /= len;
  }
  // The normal is scaled by w on both sides, so the band is 2w wide: from (0,0) to (0,10) with w 1
  // it spans x -1 to 1.
  const float nx = -dy * w, ny = dx * w;
  float c[4][2] = {{x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
  for (auto& p : c) scalePolar(p[0], p[1]);
  // Both windings, so the band shows whichever way it faces.
  quad(c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1], c[3][0], c[3][1], kBlack);
  quad(c[3][0], c[3][1], c[2][0], c[2][1], c[1][0], c[1][1], c[0][0], c[0][1], kBlack);
}

void trianglePoints(const Argument& a, float p[3][2], bool ladder)
{
  for (int i = 0; i < 3; i++) {
    p[i][0] = a.n[2 * i];
    p[i][1] = a.n[2 * i + 1];
    scalePolar(p[i][0], p[i][1]);
    // Triangles are scaled before they are shifted, the reverse of lines, so in polar mode the
    // elevation moves the whole pointer straight down.
    rangeShift(p[i][0], p[i][1]);
    if (ladder) {
      p[i][0] += gLadder[0];
      p[i][1] += gLadder[1];
    }
  }
}

void drawTriangle(const Argument& a)
{
  float p[3][2];
  trianglePoints(a, p, false);
  // The index wraps with modulo 3, so the third edge returns to the first point.
  for (int i = 0; i < 3; i++) addLine(p[i][0], p[i][1], p[(i + 1) % 3][0], p[(i + 1) % 3][1]);
}

void drawTriangleFill(const Argument& a)
{
  float p[3][2];
  // Only the filled triangle follows the ladder offset; the outlined one stays where the program
  // puts it.
  trianglePoints(a, p, true);
  const piLVERTEX v[3] = {vertex(p[0][0], p[0][1], kBlack), vertex(p[1][0], p[1][1], kBlack),
                          vertex(p[2][0], p[2][1], kBlack)};
  gCanvas->Triangles(v, 3, -1);
}

// Text centred on (x, y), its height `size`, turned by `angle` radians.
void putText(const char* text, float x, float y, float size, float angle)
{
  // Only the first kTextDrawn characters are drawn (a longer text is told of when it is read).
  wchar_t wide[kTextDrawn + 1];
  size_t length = 0;
  // The cast through uint8_t keeps characters above 127 positive, so they become codes 128 to 255
  // on platforms where char is signed.
  for (const char* c = text; *c && length < kTextDrawn; c++) wide[length++] = wchar_t(uint8_t(*c));
  wide[length] = 0;
  piLVERTEX v[kTextDrawn * 6];
  const int n = fontTextQuads(wide, kBlack, 0, v, int(kTextDrawn * 6));
  if (n <= 0) return;
  float maxX = 0, maxY = 0;
  for (int i = 0; i < n; i++) {
    // The largest coordinates are taken as the text's extent, measured from the origin, and are
    // used below for both centring and scaling.
    maxX = std::max(maxX, v[i].x);
    maxY = std::max(maxY, v[i].y);
  }
  // Text without extent, such as only blanks, is dropped here, before its height is used as a
  // divisor.
  if (maxX <= 0.0001f || maxY <= 0.0001f) return;
  // A text 32 units high with size 16 is scaled by 0.5. The separate x and y text scales are
  // applied on top of that.
  const float scale = size / maxY;
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < n; i++) {
    float px = (v[i].x - maxX / 2) * scale * gTextScale[0];
    float py = (v[i].y - maxY / 2) * scale * gTextScale[1];
    if (std::fabs(angle) > 0.0001f) {
      const float rx = px * c - py * s;
      py = px * s + py * c;
      px = rx;
    }
    v[i].x = px + x;
    v[i].y = py + y;
    v[i].z = kDepth;
    v[i].color = kBlack;
  }
  // The whole text must fit, so the batch is emptied first when needed and no quad is cut.
  if (gText.size() + size_t(n) > size_t(kBatchVertices)) flush();
  gText.insert(gText.end(), v, v + n);
}

void drawText(const Argument& a)
{
  float x = a.n[0], y = a.n[1];
  shiftThenScale(x, y);
  putText(a.text.c_str(), x, y, a.n[2], a.n[3]);
}

void drawLine(const Argument& a)
{
  // Range marks have no meaning without ballistics, so nothing is drawn before an "ammotype" has
  // set a table.
  if (!gInterpreter.table) return;
  float x1 = a.n[0], y1 = 0, x2 = a.n[1], y2 = 0;
  shiftThenScale(x1, y1);
  shiftThenScale(x2, y2);
  addLine(x1, y1, x2, y2);
}

void drawRangeLine(const Argument& a)
{
  if (!gInterpreter.table) return;
  const float keep = gInterpreter.range;
  float x1 = a.n[0], y1 = 0, x2 = a.n[1], y2 = 0;
  // Each end is shifted at its own range through gInterpreter.range, which persSightElevation
  // reads. The saved value is restored afterwards so that later "line" commands keep the program's
  // range.
  gInterpreter.range = a.n[2];
  shiftThenScale(x1, y1);
  gInterpreter.range = a.n[3];
  shiftThenScale(x2, y2);
  gInterpreter.range = keep;
  addLine(x1, y1, x2, y2);
}

// For torpedo ammunition the argument's table is null, so this clears the table and the marks
// after it are no longer shifted.
void drawAmmoType(const Argument& a) { gInterpreter.table = a.table; }

void drawRangeReadout(const Argument&)
{
  // The request is raised again at each drawing, because persSightDraw clears it before the
  // commands run.
  if (persSightFirstGunsightTable()) persFireControlState().readoutRequested = 1;
}

void drawLadder(const Argument& a)
{
  const float value = a.source == 1 ? persBombsightGetAltitude() : a.source == 2 ? persBombsightGetSpeed() : 0.0f;
  const float mn = a.n[0], mx = a.n[1], length = a.n[2];
  // A span that is empty or reversed moves nothing.
  float offset = 0.0f;
  // The value is mapped onto the length and clamped: with 100 to 500, length 200 and value 200 the
  // offset is 50. Values outside the span stop at its ends.
  if (mx > mn) offset = std::min(std::max((value - mn) * length / (mx - mn), 0.0f), std::max(length, 0.0f));
  offset *= float(a.sign);
  // Orientation 2 moves sideways. Any other orientation, including an unknown word, moves up or
  // down.
  gLadder[0] = a.orientation == 2 ? offset : 0.0f;
  gLadder[1] = a.orientation == 2 ? 0.0f : offset;
}

void drawBearingLadder(const Argument& a)
{
  const float y = a.n[0];
  addLine(-300.0f, y, 300.0f, y);
  const float b = persGetBearing() * 57.29578f;
  // Integer division rounds towards zero to a multiple of ten: a bearing of 47 gives 40, and the
  // scale runs from 10 to 70.
  const int n = int(b) / 10 * 10;
  for (int d = n - 30; d <= n + 30; d++) {
    // Marks are placed relative to the unrounded bearing, so the scale slides smoothly: at 47 the
    // mark for 50 stands about 53.3 units right of the centre.
    const float x = kUnitsPerDegree * (float(d) - b);
    const float h = d % 10 == 0 ? 20.0f : d % 5 == 0 ? 10.0f : 5.0f;
    addLine(x, y, x, y + h);
    if (d % 10 == 0) {
      char label[16];
      // Bearings to either side are labelled without a sign.
      std::snprintf(label, sizeof label, "%d", std::abs(d));
      putText(label, x, y - 10.0f, 10.0f, 0.0f);
    }
  }
}

void drawTorpedoSolution(const Argument& a)
{
  persFireControl& fc = persFireControlState();
  const float y = a.n[0];
  const float B = fc.markedBearing;
  // The controls hold fractions that are scaled here, so a range knob at 0.5 means 4000 and a
  // target angle of 1 means half a turn.
  const float A = fc.targetAngle * 3.14159265f;
  const float R = fc.rangeKnob * 8000.0f;
  const float S = fc.targetSpeed * 20.577759f;
  weapAmmoType* ammo = nullptr;
  // This speed applies unless the program's last named ammunition is found and has a positive
  // torpedo speed of its own.
  float T = 20.6f;
  if (fc.ammoName[0] && vehFindAmmo(&ammo, fc.ammoName) == 0 && ammo && ammo->torpedorunspeed > 0.0f)
    T = ammo->torpedorunspeed;
  // The solution is computed only on request and kept in the fire control state, so it does not
  // follow the knobs until it is requested again.
  if (fc.solutionRequest) {
    persTorpedoSolve(B, A, R, S, T, &fc.solutionTime, &fc.gyroAngle);
    fc.solutionRequest = 0;
  }
  // The gyro angle is added away from zero: with 0.1, a bearing of 0.5 leads to 0.6 and one of
  // -0.5 to -0.6.
  const float lead = B > 0.0f ? B + fc.gyroAngle : B - fc.gyroAngle;
  persReadoutSetTorpedo(B, A, R, S, fc.torpedoDepth * 9.0f + 1.0f, lead, fc.gyroAngle, fc.solutionTime, 0);
  addLine(-300.0f, y, 300.0f, y);
  if (fc.solutionTime > 0.0f) {
    // The factor is kUnitsPerDegree taken per radian, so 0.1 radian off the current bearing is
    // about 101.9 units.
    const float x1 = 1018.5916f * (lead - persGetBearing());
    const float x2 = -1018.5916f * fc.gyroAngle;
    addLine(x1, -100.0f, x1, 100.0f);
    addLine(x2, -100.0f, x2, 100.0f);
  }
}

// One command on the interpreter.
void run(const Command& c)
{
  const Argument* a = &c.arg;
  const float f = a->n[0];
  switch (c.code) {
    case kFov: drawFov(*a); break;
    case kThinLine: drawThinLine(*a); break;
    case kThickLine: drawThickLine(*a); break;
    case kTriangle: drawTriangle(*a); break;
    case kTriangleFill: drawTriangleFill(*a); break;
    case kText: drawText(*a); break;
    // Text scales are kept outside gInterpreter, so a "pitchladder" reset leaves them as they are.
    case kTextScaleX: gTextScale[0] = f; break;
    case kTextScaleY: gTextScale[1] = f; break;
    case kAngleRangeOn: gInterpreter.polar = true; break;
    case kAngleRangeOff: gInterpreter.polar = false; break;
    case kPitchLadder:
    // Both ends of a pitch ladder restore the defaults, which also clears the table, range and
    // offset, so a program must set these again afterwards.
    case kEndPitchLadder: resetInterpreter(); break;
    case kAmmoType: drawAmmoType(*a); break;
    case kPos: gInterpreter.offset = f; break;
    case kRange: gInterpreter.range = f; break;
    case kLine: drawLine(*a); break;
    case kRangeLine: drawRangeLine(*a); break;
    case kPitchScale: gInterpreter.pitchScale = f; break;
    case kAngleOffset: gInterpreter.angleOffset = f; break;
    case kRangeReadout: drawRangeReadout(*a); break;
    case kLadder: drawLadder(*a); break;
    case kBearingLadder: drawBearingLadder(*a); break;
    case kTorpedoSolution: drawTorpedoSolution(*a); break;
    default: break;  // "mag", the range-angle span and "usetilt" act at load; "max" draws nothing
  }
}

// ---- reading a program ----

int wordIndex(const char* word, const char* const* table, int count)
{
  for (int i = 0; i < count; i++)
    if (strcasecmp(word, table[i]) == 0) return i;
  // An unknown word gives 0, the same as "none", the first entry of both tables it is used with.
  return 0;
}

// Reads up to `count` numbers; false when fewer are there.
bool numbers(const char* text, float* out, int count)
{
  const char* p = text;
  for (int i = 0; i < count; i++) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // strtod leaves end at the start when it finds no number, which is how a short list is
    // noticed. Text after the last wanted number is ignored.
    if (end == p) return false;
    out[i] = float(v);
    p = end;
  }
  return true;
}

// Parses a keyword's argument into `arg` (a fresh one); false when the line adds nothing.
bool parse(int code, const char* rest, Context& ctx, Argument& arg)
{
  Argument* a = &arg;
  persFireControl& fc = persFireControlState();
  switch (code) {
    case kMag: case kFov: case kTextScaleX: case kTextScaleY: case kPos: case kRange: case kPitchScale:
    case kAngleOffset: case kRangeAngleMin: case kRangeAngleMax: case kBearingLadder: case kTorpedoSolution:
      // A missing number reads as 0 and the command is kept, unlike the keywords with several
      // numbers, which are dropped.
      a->n[0] = float(std::atof(rest));
      // The range angles take effect while the program is read, so they are shared by both
      // contexts and the last one read holds.
      if (code == kRangeAngleMin) fc.rangeAngleMin = a->n[0];
      if (code == kRangeAngleMax) fc.rangeAngleMax = a->n[0];
      return true;
    case kThinLine:
    case kRangeLine:
      if (!numbers(rest, a->n, 4)) return false;
      // The file gives x and range in pairs: "-50 300 50 400" becomes -50, 50, 300, 400, the order
      // drawRangeLine expects.
      if (code == kRangeLine) std::swap(a->n[1], a->n[2]);  // x1, x2, r1, r2
      return true;
    case kLine: return numbers(rest, a->n, 2);
    case kThickLine: return numbers(rest, a->n, 5);
    case kTriangle:
    case kTriangleFill: return numbers(rest, a->n, 6);
    case kText: {
      const char* p = rest;
      for (int i = 0; i < 4; i++) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) return false;
        a->n[i] = float(v);
        p = end;
      }
      while (*p == ' ' || *p == '\t') p++;
      // The file gives the text's turn in degrees, while putText works in radians.
      a->n[3] *= 0.017453292f;
      a->text.assign(p, std::min(std::strlen(p), kTextRoom));
      while (!a->text.empty() && (a->text.back() == '\r' || a->text.back() == '\n')) a->text.pop_back();
      return true;
    }
    case kAmmoType: {
      char name[64] = {};
      float maxRange = 0.0f;
      // Only the name is required, and without a second number maxRange stays 0.
      if (std::sscanf(rest, "%63s %f", name, &maxRange) < 1) return false;
      weapAmmoType* ammo = nullptr;
      if (vehFindAmmo(&ammo, name) != 0 || !ammo) {
        std::printf("[persSightLoad] unknown ammunition \"%s\"\n", name);
        return false;
      }
      // The last ammunition read is the one remembered, torpedoes included, and
      // drawTorpedoSolution looks it up by this name.
      std::snprintf(fc.ammoName, sizeof fc.ammoName, "%s", name);
      if (ammo->kind != WEAP_AMMO_TORPEDO) {
        // The tables are held by pointer, so a growing list does not move those that commands
        // already refer to.
        if (ctx.tablesUsed == ctx.tables.size()) ctx.tables.emplace_back(new persBallisticTable);
        persBallisticTable* table = ctx.tables[ctx.tablesUsed++].get();
        persSightBuildTable(table, ammo, maxRange);
        a->table = table;
        if (!ctx.firstTable) ctx.firstTable = table;
      }
      return true;
    }
    case kUseTilt: ctx.useTilt = 1; return true;
    case kLadder: {
      char orient[64] = {}, source[64] = {}, mn[64] = {}, mx[64] = {};
      float length = 0.0f;
      if (std::sscanf(rest, "%63s %63s %63s %63s %f", orient, source, mn, mx, &length) < 5) return false;
      const size_t n = std::strlen(orient);
      if (n > 0) {
        a->sign = orient[n - 1] == '-' ? -1 : 1;
        // The last character is taken off whatever it is, so the word has to end in a sign:
        // "vertical-" becomes "vertical" with sign -1.
        orient[n - 1] = 0;
      }
      const char* const kOrient[] = {"none", "vertical", "horizontal"};
      const char* const kSource[] = {"none", "bombsightalt", "bombsightspeed"};
      a->orientation = wordIndex(orient, kOrient, 3);
      a->source = wordIndex(source, kSource, 3);
      a->n[0] = mathParseSpeed(mn);
      a->n[1] = mathParseSpeed(mx);
      a->n[2] = length;
      return true;
    }
    default: return true;  // no argument
  }
}

void resetContext(Context& c)
{
  // The commands go together with the table count, because their arguments point into tables that
  // the next program will overwrite.
  c.commands.clear();
  c.tablesUsed = 0;
  c.firstTable = nullptr;
  c.useTilt = 0;
  c.tiltNode = nullptr;
  obMatrixIdentity(&c.tiltReference);
  obMatrixIdentity(&c.tiltResult);
}

int loadFile(int which, const char* fileName)
{
  // A position without a sight file is no error; 0 simply says that nothing was loaded.
  if (!fileName || !fileName[0]) return 0;
  const int f = fileOpen(fileName);
  if (f < 0) return 0;
  std::string text;
  char buffer[4096];
  int n;
  while ((n = fileRead(f, buffer, int(sizeof buffer))) > 0 && text.size() < (1u << 20)) text.append(buffer, size_t(n));
  fileClose(f);
  return persSightLoadText(which, text.data(), text.size());
}

// The first "mag" of a context: base / f (a magnification of 0 or less is ignored).
int firstMag(const Context& c, float* fov)
{
  for (const Command& cmd : c.commands)
    if (cmd.code == kMag && cmd.arg.n[0] > 0.0f) {
      // With a base of 90 degrees, "mag 3" gives a field of 30 degrees.
      if (fov) *fov = gBaseFov / cmd.arg.n[0];
      return 1;
    }
  return 0;
}

// Applies a context's first "mag" to the projection.
void applyMag(const Context& c)
{
  float fov;
  if (!firstMag(c, &fov)) return;
  // On foot the near plane is drawn in to 0.1, so things close to the eye are not cut away. The
  // far plane is kept at 1000 or more.
  const float nearDistance = persVehicleCategoryIs(VEH_TYPE_PERSON) ? 0.1f : 1.0f;
  piSetProjection(piFloatToDword(fov), nearDistance, std::max(1000.0f, engConfig.fogEnd));
}

void setTilt(Context& c, OBJECT* aim, OBJECT* sight, float distance)
{
  // Without a ballistic table there is nothing to align, and the tilt node stays unset, so
  // nodeTick leaves the node alone.
  if (!c.firstTable) return;
  obMatrixIdentity(&c.tiltReference);
  // A missing or zero alignment range falls back to 400, which also keeps the aiming point away
  // from the node's own origin.
  if (distance <= 0.001f) distance = 400.0f;
  const bool dofs = aim && sight && aim->dof && sight->dof &&
                    (aim->flags & OBJECT_NOTOBJECT) == OBJECT_DOF && (sight->flags & OBJECT_NOTOBJECT) == OBJECT_DOF;
  if (dofs) {
    // The point `distance` along the aiming node's forward axis, in the sight node's frame.
    const OBDOF* ad = static_cast<const OBDOF*>(aim->dof);
    piMATRIX m;
    obMatrixMultiply(&m, &ad->fromLocal, &aim->matrix);
    // Elements 4 to 6 are the node's forward axis and 12 to 14 its origin, so this is the origin
    // moved forward by the distance.
    float p[3] = {distance * m.e[4] + m.e[12], distance * m.e[5] + m.e[13], distance * m.e[6] + m.e[14]};
    const OBDOF* sd = static_cast<const OBDOF*>(sight->dof);
    piMATRIX s;
    obMatrixMultiply(&s, &sd->fromLocal, &sight->matrix);
    // Into the sight frame: subtract its origin, rotate by its transpose.
    const float d[3] = {p[0] - s.e[12], p[1] - s.e[13], p[2] - s.e[14]};
    for (int i = 0; i < 3; i++) p[i] = d[0] * s.e[i * 4] + d[1] * s.e[i * 4 + 1] + d[2] * s.e[i * 4 + 2];
    // The angles point the sight's forward y axis at that spot: 0.5 to the side at 400 forward is
    // a heading of 0.00125 radians.
    const float heading = std::atan2(p[0], p[1]);
    const float pitch = -std::atan2(p[2], p[1]);
    const float angles[3] = {pitch, 0.0f, heading};
    mathEulerToMatrix(c.tiltReference.e, 21, angles);
  }
  // The result starts as the plain alignment, so the node has a usable matrix before
  // persSightApplyTilt has run for the first time.
  c.tiltResult = c.tiltReference;
  c.tiltNode = sight;
}

void nodeTick(Context& c)
{
  if (!c.tiltNode || !c.tiltNode->dof) return;
  OBDOF* d = static_cast<OBDOF*>(c.tiltNode->dof);
  // The matrix is handed over ready made, and the flag marks the node as using it.
  d->directMatrix = c.tiltResult;
  d->flags |= OBDOF_DIRECT;
}

// Draws a sight node's visible nodes at once, as the sight's own geometry.
void renderNodeTree(OBJECT* node)
{
  for (; node; node = node->sibling) {
    // Nodes with a type of their own or hidden ones are not drawn, but their children are still
    // visited below.
    if ((node->flags & OBJECT_VISIBLE) && !(node->flags & OBJECT_SKIPDRAWING) && !(node->flags2 & 0x4000) &&
        (node->flags & OBJECT_NOTOBJECT) == 0)
      obRenderObject(node);
    renderNodeTree(node->child);
  }
}

void drawFullScreenBlack()
{
  persPushScreenMatrices();
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor4f(0, 0, 0, 1);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  glPopAttrib();
  persPopScreenMatrices();
}

void drawSight(int which, int rule, OBJECT* node)
{
  // A is the position's canopy, B its hatch; no vehicle has a single (deploying) opening, so C
  // counts as shut.
  float canopy = 0.0f, hatch = 0.0f;
  vehGetOpenings(persGetVehicle(), localPlayer().crewPosition, &canopy, &hatch);
  // For this call the third opening is 0, so rule 5 never blocks and rule 6 does so always.
  const bool blocked = persSightBlocked(rule, canopy, hatch, 0.0f) != 0;
  // Each change is logged once, so a person (or a test) can tell the openings reach the sight.
  static int shown = -1;
  if (int(blocked) != shown) {
    shown = int(blocked);
    std::printf("[persDrawSightNodes] sight %s (rule %d, canopy %.2f, hatch %.2f)\n", blocked ? "blocked" : "clear",
                rule, canopy, hatch);
    std::fflush(stdout);
  }
  if (blocked) {
    drawFullScreenBlack();
    return;
  }
  // A context without commands draws nothing, and the node's own geometry then serves as the
  // sight.
  if (!persSightDraw(node, which)) renderNodeTree(node);
}

// The full-screen overlay of a scope texture.
void drawOverlay(int texture)
{
  int viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The overlay is kept square: in a 1920 by 1080 viewport f is 0.5625, so the picture covers that
  // share of the width around the centre.
  const float f = viewport[2] > 0 ? float(viewport[3]) / float(viewport[2]) : 1.0f;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  persPushScreenMatrices();
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  piSetTexture(texture, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glColor4f(0, 0, 0, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(1, 1);
  glVertex2f(-f, -1);
  glTexCoord2f(0, 1);
  glVertex2f(f, -1);
  glTexCoord2f(0, 0);
  glVertex2f(f, 1);
  glTexCoord2f(1, 0);
  glVertex2f(-f, 1);
  glEnd();
  piSetTexture(-1, 0);
  // Untextured black bars fill the space left and right of the square, from its edges to the
  // screen's.
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(-f, -1);
  glVertex2f(-f, 1);
  glVertex2f(-1, 1);
  glVertex2f(f, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(f, 1);
  glEnd();
  persPopScreenMatrices();
  glPopAttrib();
}

}  // namespace

// Identity projection and model-view for full-screen drawing, and back.
void persPushScreenMatrices()
{
  // Both stacks gain a level, so each call needs its persPopScreenMatrices. Model-view is left as
  // the current mode, which the pop relies on.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void persPopScreenMatrices()
{
  // Model-view must be current here, since the first pop acts on that stack before the projection
  // is restored.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void persSightSetCanvas(persSightCanvas* canvas) { gCanvas = canvas ? canvas : &gGraphics; }

const persBallisticTable* persSightFirstGunsightTable() { return gContexts[PERS_SIGHT_GUN].firstTable; }

float persSightElevation()
{
  if (!gInterpreter.table) return 0.0f;
  // The ballistic elevation for the current range and the knob's angle add up, so turning the knob
  // moves range marks at a fixed range.
  return persTableElevation(*gInterpreter.table, gInterpreter.range) + persKnobAngle(persFireControlState());
}

void persSightResetAll()
{
  for (Context& c : gContexts) resetContext(c);
  persPublishSightRange();
}

int persSightInit()
{
  persSightResetAll();
  gFovTexture = ldpixLoadTexture("vehicles\\vo\\sightfov1.bmp", 0, 0);
  // The window texture holds a second reference besides the one from loading, which is why
  // persSightShutdown releases it twice.
  if (gFovTexture >= 0) piAddRefTexture(gFovTexture);
  const char* const kScopes[4] = {"vehicles/vo/britscope.dds", "vehicles/vo/frenscope.dds",
                                  "vehicles/vo/germscope.dds", "vehicles/vo/binos.dds"};
  int ok = 1;
  for (int i = 0; i < 4; i++) {
    gScopeTextures[i] = ddsLoadTexture2D(kScopes[i], 0, 0);
    if (gScopeTextures[i] < 0 || !piIsTextureValid(gScopeTextures[i], 0)) {
      std::printf("[persSightInit] scope texture \"%s\" not loaded\n", kScopes[i]);
      // A missing scope texture is reported and makes the result 0, but the remaining ones are
      // still loaded.
      ok = 0;
    }
  }
  std::printf("[persSightInit] gun sight textures %s\n", ok ? "loaded" : "incomplete");
  return ok;
}

void persSightShutdown()
{
  persSightResetAll();
  if (gFovTexture >= 0) {
    piReleaseTexture(gFovTexture);
    piReleaseTexture(gFovTexture);
  }
  gFovTexture = -1;
  for (int& t : gScopeTextures) {
    if (t >= 0) piReleaseTexture(t);
    t = -1;
  }
}

int persSightLoadText(int which, const char* text, size_t length)
{
  if (which != PERS_SIGHT_GUN && which != PERS_SIGHT_INSTRUMENT) return 0;
  Context& ctx = gContexts[which];
  // Commands are appended to those already held, so a caller must reset the contexts first, as
  // persSightsReset and persSightSetUpForPosition do.
  ctx.firstTable = nullptr;
  ctx.tiltNode = nullptr;
  persFireControl& fc = persFireControlState();
  // These fire control values are shared, so loading either context clears what an earlier program
  // set.
  fc.rangeAngleMin = fc.rangeAngleMax = 0.0f;
  fc.ammoName[0] = 0;
  size_t pos = 0;
  int longTexts = 0;  // texts longer than are drawn, and the first of them
  size_t firstLongText = 0;
  while (text && pos < length) {
    // The line, cut to 255 characters, copied into a buffer on the stack.
    const void* newline = std::memchr(text + pos, '\n', length - pos);
    const size_t end = newline ? size_t(static_cast<const char*>(newline) - text) : length;
    char line[256];
    size_t size = std::min<size_t>(end - pos, 255);
    std::memcpy(line, text + pos, size);
    // The position moves past the whole line, so what was cut after 255 characters is skipped and
    // not read as a line of its own.
    pos = end + 1;
    while (size > 0 && (line[size - 1] == '\r' || line[size - 1] == '\n')) size--;
    line[size] = 0;
    if (size < 2 || line[0] == '#') continue;
    // The key: the first word between separators ('=' and blanks); the rest of the line after the
    // separators that follow it is the argument (the line ends at its first NUL).
    const char* key = line + std::strspn(line, "= ");
    const size_t keyLength = std::strcspn(key, "= ");
    if (keyLength == 0) continue;
    const int code = keywordCode(key, keyLength);
    if (code <= kNone) continue;
    // Past the bound nothing more is read: the first further command is told of and ends the read.
    if (ctx.commands.size() >= size_t(PERS_SIGHT_COMMANDS)) {
      std::printf("[persSightLoad] more than %d commands: the rest is ignored\n", PERS_SIGHT_COMMANDS);
      break;
    }
    const char* rest = key + keyLength;
    rest += std::strspn(rest, "= ");
    // The command is built in its final place and removed again if the argument is unusable, which
    // saves copying it.
    Command& command = ctx.commands.emplace_back();
    if (!parse(code, rest, ctx, command.arg)) {
      ctx.commands.pop_back();
      continue;
    }
    // The code is set only once the argument is complete.
    command.code = code;
    if (code == kText && command.arg.text.size() > kTextDrawn && longTexts++ == 0)
      firstLongText = ctx.commands.size() - 1;
  }
  if (longTexts > 0)
    std::printf("[persSightLoad] %d reticle text%s longer than %zu characters cut when drawn, the first: %.40s\n",
                longTexts, longTexts == 1 ? "" : "s", kTextDrawn, ctx.commands[firstLongText].arg.text.c_str());
  persPublishSightRange();
  return 1;
}

int persSightLoadGunsight(const char* fileName) { return loadFile(PERS_SIGHT_GUN, fileName); }
int persSightLoadInstrument(const char* fileName) { return loadFile(PERS_SIGHT_INSTRUMENT, fileName); }

int persSightCommandCount(int which)
{
  return which == 0 || which == 1 ? int(gContexts[which].commands.size()) : 0;
}

void persSightSetBaseFov(float degrees) { gBaseFov = degrees; }

float persSightWindowScale(float openFov, float viewFov)
{
  // The negated comparisons also catch values that are not numbers, and from 180 degrees the
  // tangent is no use, so these cases leave the window unscaled.
  if (!(openFov > 0.0f) || !(viewFov > 0.0f) || openFov >= 180.0f || viewFov >= 180.0f) return 1.0f;
  const float half = 0.5f * 0.017453292f;
  // Sizes on the screen follow the tangent of half the field: opened at 40 degrees and zoomed to
  // 20, the scale is about 0.48.
  return std::tan(viewFov * half) / std::tan(openFov * half);
}

int persSightsReset(const char* gunsight, float baseFov)
{
  persSightResetAll();
  const int loaded = persSightLoadGunsight(gunsight);
  persSightSetBaseFov(baseFov);
  return loaded;
}
int persSightGetGunsightMag(float* fov) { return firstMag(gContexts[PERS_SIGHT_GUN], fov); }
int persSightGetInstrumentMag(float* fov) { return firstMag(gContexts[PERS_SIGHT_INSTRUMENT], fov); }

void persSightSetGunsightTilt(OBJECT* aim, OBJECT* sight, float distance)
{
  setTilt(gContexts[PERS_SIGHT_GUN], aim, sight, distance);
}
void persSightSetInstrumentTilt(OBJECT* aim, OBJECT* sight, float distance)
{
  setTilt(gContexts[PERS_SIGHT_INSTRUMENT], aim, sight, distance);
}
void persSightForgetTiltNodes()
{
  // Node pointers must be dropped when their model goes away, because nodeTick writes through
  // them.
  for (Context& c : gContexts) c.tiltNode = nullptr;
}
void persSightGunsightNodeTick() { nodeTick(gContexts[PERS_SIGHT_GUN]); }
void persSightInstrumentNodeTick() { nodeTick(gContexts[PERS_SIGHT_INSTRUMENT]); }

void persSightApplyTilt(float knobAngle)
{
  for (Context& c : gContexts) {
    if (!c.useTilt) {
      // Programs without "usetilt" keep the plain alignment whatever the knob says.
      c.tiltResult = c.tiltReference;
      continue;
    }
    const float angles[3] = {knobAngle * 0.017453292f, 0.0f, 0.0f};
    piMATRIX r;
    obMatrixIdentity(&r);
    mathEulerToMatrix(r.e, 21, angles);
    obMatrixMultiply(&c.tiltResult, &r, &c.tiltReference);
  }
}

int persSightDraw(OBJECT*, int which)
{
  if (which != 0 && which != 1) return 0;
  const Context& ctx = gContexts[which];
  // Returning 0 tells drawSight to show the node's geometry instead.
  if (ctx.commands.empty()) return 0;
  gLines.clear();
  gText.clear();
  persFireControlState().readoutRequested = 0;
  // Render state and matrices are changed only for the built-in canvas; another canvas receives
  // just the field and the primitives.
  const bool graphics = gCanvas == &gGraphics;
  piMATRIX view, identity;
  obMatrixIdentity(&identity);
  if (graphics) {
    piSetRenderState(PI_RS_FOGENABLE, 0);
    // The reticle must lie over whatever is already drawn, so depth always passes and is not
    // written.
    piSetRenderState(PI_RS_ZFUNC, GL_ALWAYS);
    piSetRenderState(PI_RS_ZWRITEENABLE, 0);
    piSetTextureStageState(0, 20, 0);
    // The view is copied before the identity replaces it, so that it can be put back after the
    // drawing.
    view = *piGetViewMatrix();
    piSetViewMatrix(&identity);
    piSetWorldMatrix(&identity);
  }
  // The reticle is drawn in the field the world is drawn in, so that its marks lie on the world
  // at every step of the zoom keys; only its window keeps the size of the field it opened at.
  const float viewFov = engConfig.fieldOfView;
  gCanvas->Field(viewFov);
  gWindowScale = persSightWindowScale(persGetPersonaState()->sightFov, viewFov);
  resetInterpreter();
  for (const Command& c : ctx.commands) run(c);
  // The last partial batches must go out before the render state is restored below.
  flush();
  if (graphics) {
    piSetViewMatrix(&view);
    piSetProjection(piFloatToDword(engConfig.fieldOfView), piGetNearDistance(), piGetFarDistance());
    piSetTextureStageState(0, 20, 0);
    piSetRenderState(PI_RS_ZWRITEENABLE, 1);
    piSetRenderState(PI_RS_ZFUNC, engConfig.depthFunc ? uint32_t(engConfig.depthFunc) : GL_LEQUAL);
    piSetRenderState(PI_RS_FOGENABLE, 1);
  }
  return 1;
}

int persSightBlocked(int rule, float a, float b, float c)
{
  // Odd rules block once the opening is at least 0.01 open and even ones until it is more than
  // 0.99 open: at 0.5 both block, at 0 only the even ones do.
  switch (rule) {
    case 1: return a >= 0.01f;
    case 2: return a <= 0.99f;
    case 3: return b >= 0.01f;
    case 4: return b <= 0.99f;
    case 5: return c >= 0.01f;
    case 6: return c <= 0.99f;
    default: return 0;
  }
}

void persDrawSightNodes()
{
  gLadder[0] = gLadder[1] = 0.0f;
  persFireControlState().readoutRequested = 0;
  if (persVehicleCategoryIs(VEH_TYPE_PERSON)) return;  // the infantry draws its own overlays
  const persPersonaState& s = *persGetPersonaState();
  const vehType* type = persCurrentType();
  if (!persIsInternalView() || !s.gunsight.node || !persGetLocalMLModel() || !type) return;
  // A position outside the table falls back to 0, so the blocking rules are never indexed out of
  // range.
  const int p = localPlayer().crewPosition >= 0 && localPlayer().crewPosition < VEH_MAX_POSITIONS ? localPlayer().crewPosition : 0;
  const uint32_t lighting = piGetRenderState(PI_RS_LIGHTING);
  piSetRenderState(PI_RS_LIGHTING, 0);
  // Mode 2 shows the gun sight and mode 1 the instrument sight, but the check above wants a gun
  // sight node for either.
  if (s.viewMode == 2) drawSight(PERS_SIGHT_GUN, type->GunsightBlocked[p], s.gunsight.node);
  else if (s.viewMode == 1 && s.instrument.node)
    drawSight(PERS_SIGHT_INSTRUMENT, type->InstSightBlocked[p], s.instrument.node);
  piSetRenderState(PI_RS_LIGHTING, lighting);
}

void persSightDrawScopeOverlay(int kind)
{
  // The magnification is applied before the kind is checked, so an unknown kind still sets the
  // field and only leaves out the overlay.
  applyMag(gContexts[PERS_SIGHT_INSTRUMENT]);
  if (kind < 0 || kind > 17) return;
  // This order differs from that of the loaded textures, and the kind repeats it every three: kind
  // 4 is 4 % 3 = 1, the German one.
  const int textures[3] = {gScopeTextures[0], gScopeTextures[2], gScopeTextures[1]};  // British, German, French
  drawOverlay(textures[kind % 3]);
}

void persSightDrawBinoculars()
{
  // Binoculars take their magnification from the gun context, while the scopes above use the
  // instrument context.
  applyMag(gContexts[PERS_SIGHT_GUN]);
  drawOverlay(gScopeTextures[3]);
}

// ---- the persona's hooks into the sights ----

void persSightForgetTilt() { persSightForgetTiltNodes(); }

void persSightSetUpForPosition(vehType* type, int position)
{
  // The reset comes before the checks, so an invalid position leaves no sight of the previous one
  // behind.
  persSightResetAll();
  if (!type || position < 0 || position >= VEH_MAX_POSITIONS) return;
  OBJECT* root = persGetVehicleModel();
  const persPersonaState& s = *persGetPersonaState();
  struct Sight {
    const char* file;
    const char* tiltNode;
    OBJECT* node;
    int (*load)(const char*);
    void (*tilt)(OBJECT*, OBJECT*, float);
  } sights[2] = {
      {type->GunsightFile[position], type->GunsightAlignmentMountObject[position], s.gunsight.node,
       persSightLoadGunsight, persSightSetGunsightTilt},
      {type->InstGunsightFile[position], type->InstGunsightAlignmentMountObject[position], s.instrument.node,
       persSightLoadInstrument, persSightSetInstrumentTilt},
  };
  for (const Sight& sight : sights) {
    if (!sight.file[0]) continue;
    // Loading has to come before the tilt call below, which does nothing until the program has
    // given its context a ballistic table.
    const int loaded = sight.load(sight.file);
    std::printf("[persSightSetUp] %s \"%s\"%s\n", sight.load == persSightLoadGunsight ? "gun sight" : "instrument sight",
                sight.file, loaded ? "" : " not found");
    if (!sight.tiltNode[0] || !root) continue;
    OBJECT* mount = nullptr;
    // The aiming node is found in three steps, the named mount, its pair 132 and then node 133. If
    // one is missing the sight stays unaligned.
    obFindSubObject(&mount, root, sight.tiltNode);
    OBJECT* pair = nullptr;
    if (mount) obFindDofPair(&pair, mount, 132, 0);
    OBJECT* aim = nullptr;
    if (pair) obFindDof(&aim, pair, 133);
    // Both sights are aligned for the gun sight's range, as the position has just this one value
    // here.
    if (aim) sight.tilt(aim, sight.node, type->GunsightAlignmentRange[position]);
  }
}

void persSightNodeTick(persSightNode* sight)
{
  const persPersonaState& s = *persGetPersonaState();
  // The sight is recognised by its address, so the caller must pass the persona state's own
  // member; a copy would match neither.
  if (sight == &s.gunsight) persSightGunsightNodeTick();
  else if (sight == &s.instrument) persSightInstrumentNodeTick();
}
