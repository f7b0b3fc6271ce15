// The trees' shared wind (see treewind.h).
#include "sky/treewind.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <sstream>
#include <string_view>

#include "app/core/file.h"
#include "sky/skylocal.h"

using namespace skylocal;

namespace {
constexpr double kMaxStep = 0.03;

// Scales rand() by 1/2^31, which spans 0 to 1 where RAND_MAX is 2147483647; the cast to float can
// round the topmost values up to exactly 1.
float rnd() { return static_cast<float>(std::rand() * (1.0 / 2147483648.0)); }

float blend(const float* pair, float w) { return pair[0] + (pair[1] - pair[0]) * w; }

// Sets the four gains in the order of the file's .p, .i, .d and .a keys, each blended by w and
// then scaled. Passing one array as both ends just sets that array.
void blendGains(CPIDController& c, const float* low, const float* high, float w, float scale = 1)
{
  c.SetGains((low[0] + (high[0] - low[0]) * w) * scale, (low[1] + (high[1] - low[1]) * w) * scale,
             (low[2] + (high[2] - low[2]) * w) * scale, (low[3] + (high[3] - low[3]) * w) * scale);
}

// One key of the wind file: its name and where its value lives (an int or a float).
struct Key {
  std::string name;
  // Exactly one of the two pointers is set; readers test i first and take f when it is null.
  int* i;
  float* f;
};

// The 58 keys in the attributes' order.
std::vector<Key> keys(CSpeedWind::SWindAttributes& a)
{
  // The pointers aim into the caller's attributes, so the list must not outlive them.
  std::vector<Key> k;
  auto one = [&](const char* n, float* f) { k.push_back({n, nullptr, f}); };
  auto gains = [&](const char* n, float* f) {
    // The suffix order is the index order of the gain arrays: .p is element 0 and .a is element 3.
    const char* s[] = {".p", ".i", ".d", ".a"};
    for (int j = 0; j < 4; j++)
      k.push_back({std::string(n) + s[j], nullptr, f + j});
  };
  auto pair = [&](const char* n, float* f, const char* lo, const char* hi) {
    k.push_back({std::string(n) + lo, nullptr, f});
    k.push_back({std::string(n) + hi, nullptr, f + 1});
  };
  k.push_back({"NumMatrices", &a.NumMatrices, nullptr});
  gains("BendLowWind", a.BendLowWind);
  gains("BendHighWind", a.BendHighWind);
  gains("VibrationLowWind", a.VibrationLowWind);
  gains("VibrationHighWind", a.VibrationHighWind);
  pair("VibrationFrequency", a.VibrationFrequency, ".low", ".high");
  pair("VibrationAngles", a.VibrationAngles, ".low", ".high");
  one("MaxBendAngle", &a.MaxBendAngle);
  one("BranchStrengthExponent", &a.BranchStrengthExponent);
  pair("GustStrength", a.GustStrength, ".min", ".max");
  pair("GustDuration", a.GustDuration, ".min", ".max");
  one("GustsPerMinute", &a.GustsPerMinute);
  gains("GustResponsiveness", a.GustResponsiveness);
  one("LeafStrengthExponent", &a.LeafStrengthExponent);
  k.push_back({"NumLeafAngles", &a.NumLeafAngles, nullptr});
  gains("RockLowWind", a.RockLowWind);
  gains("RustleLowWind", a.RustleLowWind);
  gains("RockHighWind", a.RockHighWind);
  gains("RustleHighWind", a.RustleHighWind);
  pair("RockFrequency", a.RockFrequency, ".low", ".high");
  pair("RustleFrequency", a.RustleFrequency, ".low", ".high");
  pair("RockAngles", a.RockAngles, ".low", ".high");
  pair("RustleAngles", a.RustleAngles, ".low", ".high");
  return k;
}
}  // namespace

// Where each key's value lives inside the attributes: its byte offset and whether it is an int.
struct KeySlot {
  size_t offset;
  bool isInt;
};

// The keys by name, made once from the attributes' layout; looked up by a part of a line.
const std::map<std::string, KeySlot, std::less<>>& keyTable()
{
  static const std::map<std::string, KeySlot, std::less<>> table = [] {
    // Only a measure for the layout: the pointers into it become byte offsets, which stay valid
    // for any other SWindAttributes after this one is gone.
    CSpeedWind::SWindAttributes a;
    const char* base = reinterpret_cast<const char*>(&a);
    std::map<std::string, KeySlot, std::less<>> t;
    for (const Key& k : keys(a)) {
      const char* at = k.i ? reinterpret_cast<const char*>(k.i) : reinterpret_cast<const char*>(k.f);
      t.emplace(k.name, KeySlot{static_cast<size_t>(at - base), k.i != nullptr});
    }
    return t;
  }();
  return table;
}

// The wind file's parser: its own attributes, the accumulated line errors and a line counter.
class WindParser {
public:
  // Keys that the text doesn't mention keep the values a new SWindAttributes has.
  CSpeedWind::SWindAttributes attr;
  // Empty means that every line was accepted; applyParse takes the attributes only then.
  std::string errors;
  int line = 0;

  void Line(std::string_view text)
  {
    // Counted before anything is skipped, so that headings and blank lines keep the reported
    // numbers in step with the input.
    line++;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.remove_suffix(1);
    // Section headings, blank lines and lines that start with a space carry no value and are no
    // error.
    if (text.empty() || text[0] == '[' || text[0] == ' ')
      return;
    const auto& table = keyTable();
    size_t eq = text.find('=');
    // The text before the first '=' must match a key exactly, including case and spaces. A line
    // without '=' ends up in the same error as an unknown key.
    auto it = eq == std::string_view::npos ? table.end() : table.find(text.substr(0, eq));
    if (it == table.end()) {
      bad("Unrecognized token", text);
      return;
    }
    // The value ends where the line does: a copy gives the conversion its terminator.
    const std::string value(text.substr(eq + 1));
    char* slot = reinterpret_cast<char*>(&attr) + it->second.offset;
    if (it->second.isInt) {
      // The counts size the wind's arrays: a value outside their bounds is refused.
      int* target = reinterpret_cast<int*>(slot);
      long v = std::atol(value.c_str());
      // NumMatrices and NumLeafAngles are the only int keys, so whatever is not the first gets the
      // leaf bound.
      long max = target == &attr.NumMatrices ? CSpeedWind::kMaxMatrices : CSpeedWind::kMaxLeafAngles;
      if (v < 0 || v > max) {
        bad("Value out of range", text);
        return;
      }
      *target = static_cast<int>(v);
    } else {
      // Text without a number reads as 0, and an infinite or NaN value is stored as 0, not
      // reported, so neither can spread through the controllers.
      float v = static_cast<float>(std::atof(value.c_str()));
      *reinterpret_cast<float*>(slot) = std::isfinite(v) ? v : 0.0f;
    }
  }

private:
  void bad(const char* what, std::string_view text)
  {
    errors += what;
    errors += " [line " + std::to_string(line) + ", '";
    errors += text;
    errors += "']\n";
  }
};

// ---- controller and matrices ---------------------------------------------------------------

double CPIDController::GetValue(double dt)
{
  // The negated test also catches a NaN step.
  if (!(dt > 0))  // a zero (or negative) step moves nothing
    return current;
  if (dt > kMaxStep)
    dt = kMaxStep;
  // The error is already multiplied by the step here, and the integral and derivative terms
  // multiply by it once more, so the gains are tuned to this scaling.
  double e = (target - current) * dt;
  errorSum += e;
  double i = errorSum * I * dt;
  double p = e * P;
  double d = 0;
  // The first call after a rest has no earlier error to compare with, so the derivative term is
  // left out once.
  if (derivativeReady)
    d = (lastError - e) * D * dt;
  else
    derivativeReady = true;
  lastError = e;
  double c = p + i + d;
  // A limits how far the change may differ from the previous one, and 0 turns the limit off. The
  // previous change is first rescaled to the current step length. With A = 100 and two steps of
  // 0.02 the limit is 0.04, so after a change of 0.1 the next lies between 0.06 and 0.14.
  if (A != 0) {
    double r = lastDt != 0 ? dt / lastDt : 1.0;
    double previous = lastChange * r;
    lastDt = dt;
    double limit = dt * A * dt;
    if (c - previous < -limit)
      c = previous - limit;
    if (c - previous > limit)
      c = previous + limit;
  }
  lastChange = c;
  current += c;
  return current;
}

// Clears the motion but keeps the gains. lastDt may stay, because the previous change it would
// rescale is now 0.
void CPIDController::Rest()
{
  current = target = errorSum = lastError = lastChange = 0;
  derivativeReady = false;
}

void CSpeedWindMatrix::LoadIdentity() { *this = CSpeedWindMatrix(); }

static void leftMultiply(float* m, const float* r)
{
  // The product r * m is built aside, since each element of m is still read after the first
  // results are known.
  float out[16];
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) {
      float s = 0;
      for (int k = 0; k < 4; k++)
        s += r[row * 4 + k] * m[k * 4 + col];
      out[row * 4 + col] = s;
    }
  std::memcpy(m, out, sizeof out);
}

// Takes degrees and multiplies from the left onto what the matrix holds, so the order of calls
// matters. An unknown axis letter leaves the matrix as it was.
void CSpeedWindMatrix::Rotate(float angle, char axis)
{
  float a = angle / 57.29578f, c = std::cos(a), s = std::sin(a);
  float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  switch (axis) {
    case 'x': case 'X': r[5] = c; r[6] = s; r[9] = -s; r[10] = c; break;
    case 'y': case 'Y': r[0] = c; r[2] = -s; r[8] = s; r[10] = c; break;
    case 'z': case 'Z': r[0] = c; r[1] = s; r[4] = -s; r[5] = c; break;
    default: return;
  }
  leftMultiply(m, r);
}

// Replaces the whole matrix instead of multiplying onto it. The axis must have length 1, as it is
// not normalised here; (1, 0, 0) gives the same turn as Rotate with 'x'.
void CSpeedWindMatrix::RotateAxis(float angle, float x, float y, float z)
{
  float a = angle / 57.29578f, c = std::cos(a), s = std::sin(a), t = 1 - c;
  float r[16] = {x * t * x + c, x * t * y + s * z, x * t * z - s * y, 0,
                 x * t * y - s * z, y * t * y + c, y * t * z + s * x, 0,
                 x * t * z + s * y, y * t * z - s * x, z * t * z + c, 0,
                 0, 0, 0, 1};
  std::memcpy(m, r, sizeof r);
}

// ---- the wind -----------------------------------------------------------------------------

CSpeedWind::CSpeedWind()
{
  const float* g = m_attr.GustResponsiveness;
  m_gust.SetGains(g[0], g[1], g[2], g[3]);
}

// The settings, clock and gust controller are copied, but the matrices and leaf controllers start
// at rest. Rebuild also sets m_firstUpdate again, so the copy's first Advance moves nothing.
CSpeedWind::CSpeedWind(const CSpeedWind& o)
    : m_attr(o.m_attr), m_lastTime(o.m_lastTime), m_strength(o.m_strength),
      m_branchFactor(o.m_branchFactor), m_leafFactor(o.m_leafFactor), m_dt(o.m_dt),
      m_firstUpdate(o.m_firstUpdate), m_gustEnd(o.m_gustEnd), m_gust(o.m_gust),
      m_error(o.m_error), m_message(o.m_message)
{
  Rebuild();
}

void CSpeedWind::SetAttributes(const SWindAttributes& attributes)
{
  int oldMatrices = m_attr.NumMatrices, oldLeaves = m_attr.NumLeafAngles;
  m_attr = attributes;
  // Counts given by a caller are held to the same bounds as the file's.
  m_attr.NumMatrices = std::max(0, std::min(m_attr.NumMatrices, kMaxMatrices));
  m_attr.NumLeafAngles = std::max(0, std::min(m_attr.NumLeafAngles, kMaxLeafAngles));
  const float* g = m_attr.GustResponsiveness;
  m_gust.SetGains(g[0], g[1], g[2], g[3]);
  // Rebuilding drops all motion, so it is done only when a count changes or the matrix array isn't
  // at its size yet. Otherwise the trees keep swaying, and Advance blends the new gains in.
  if (m_attr.NumMatrices != oldMatrices || m_attr.NumLeafAngles != oldLeaves ||
      static_cast<int>(m_matrices.size()) != m_attr.NumMatrices)
    Rebuild();
}

// A wind matrix's controllers at their no-wind gains (direction at a quarter of the bend's).
void CSpeedWind::lowWindGains(SWindMatrix& w) const
{
  const float* b = m_attr.BendLowWind;
  // The same array at both ends with weight 0 sets the low-wind gains unblended.
  blendGains(w.bend, b, b, 0);
  blendGains(w.direction, b, b, 0, 0.25f);
  blendGains(w.vibrationX, m_attr.VibrationLowWind, m_attr.VibrationLowWind, 0);
  blendGains(w.vibrationY, m_attr.VibrationLowWind, m_attr.VibrationLowWind, 0);
}

// Sizes everything by the two counts, which must already be within bounds. The leaf matrices stay
// all zero until ComputeLeafMatrices fills them.
void CSpeedWind::Rebuild()
{
  m_matrices.assign(m_attr.NumMatrices, SWindMatrix());
  for (SWindMatrix& w : m_matrices)
    lowWindGains(w);
  int n = m_attr.NumLeafAngles;
  m_rock.assign(n, 0.0f);
  m_rustle.assign(n, 0.0f);
  m_rockCtl.assign(n, CPIDController());
  m_rustleCtl.assign(n, CPIDController());
  const float* r = m_attr.RockLowWind;
  const float* u = m_attr.RustleLowWind;
  for (int i = 0; i < n; i++) {
    m_rockCtl[i].SetGains(r[0], r[1], r[2], r[3]);
    m_rustleCtl[i].SetGains(u[0], u[1], u[2], u[3]);
  }
  m_leafMatrices.assign(static_cast<size_t>(n) * 16, 0.0f);
  m_firstUpdate = true;
}

// Strength comes first because its factors drive the vibration, bend and leaves after it; the
// matrices come last, from the targets set on the way. b is the steady strength that gusts add to,
// and x, y, z the wind's direction. Returns the combined strength, 0 to 1.
float CSpeedWind::Advance(float time, float b, float x, float y, float z)
{
  // 1. The step: capped at 0.03 s; a clock that went backwards gives a zero step.
  float dt = time - m_lastTime;
  m_lastTime = time;
  if (dt > kMaxStep)
    dt = static_cast<float>(kMaxStep);
  if (!(dt > 0))
    dt = 0;
  // m_lastTime may be unset or stale on the first update, so that step counts as zero. No gust,
  // vibration or leaf swing can start in it either, as a chance of 0 never exceeds rnd().
  if (m_firstUpdate) {
    dt = 0;
    m_firstUpdate = false;
  }
  m_dt = dt;
  const SWindAttributes& a = m_attr;

  // 2. Strength and gusts.
  if (time > m_gustEnd) {
    m_gust.target = 0;
    // The rate per minute becomes a chance per step: 6 gusts per minute at a step of 0.03 s give
    // 0.003. No new gust is drawn until the running one has ended.
    if (a.GustsPerMinute / 60.0f * dt > rnd()) {
      float g = rnd() * (a.GustStrength[1] - a.GustStrength[0]) + a.GustStrength[0];
      // Keeps the steady wind and the gust's target together at 1 or less: with b = 0.7, a gust of
      // 0.5 is cut to 0.3.
      if (b + g > 1)
        g = 1 - b;
      m_gust.target = g;
      m_gustEnd = time + rnd() * (a.GustDuration[1] - a.GustDuration[0]) + a.GustDuration[0];
    }
  }
  m_strength = static_cast<float>(m_gust.GetValue(dt)) + b;
  // The gust controller can overshoot its target, so the sum is clamped again.
  m_strength = m_strength < 0 ? 0 : (m_strength > 1 ? 1 : m_strength);
  // Branches follow the steady wind alone, while the leaf factor below uses the strength with
  // gusts. A b of 0.25 with exponent 2 gives 0.0625.
  m_branchFactor = std::pow(b, a.BranchStrengthExponent);
  m_leafFactor = std::min(1.0f, std::pow(m_strength, a.LeafStrengthExponent));

  // 3. Vibration.
  for (SWindMatrix& w : m_matrices) {
    float f = blend(a.VibrationFrequency, m_branchFactor);
    if (f / 60.0f * dt > rnd()) {
      float amp = blend(a.VibrationAngles, m_branchFactor);
      // Picks evenly between -amp and amp: amp 5 and a draw of 0.75 give 2.5. The target then
      // holds until the next pick.
      w.vibrationX.target = rnd() * 2 * amp - amp;
      w.vibrationY.target = rnd() * 2 * amp - amp;
    }
    blendGains(w.vibrationX, a.VibrationLowWind, a.VibrationHighWind, m_branchFactor);
    blendGains(w.vibrationY, a.VibrationLowWind, a.VibrationHighWind, m_branchFactor);
  }

  // 4. Direction and bend.
  float targetAngle = std::atan2(y, x) + kPi / 2;
  // The horizontal share of the wind: 1 when level, 0 when vertical, 0.6 for (3, 0, 4).
  float h = std::fabs(std::sin(std::atan2(-std::sqrt(x * x + y * y), z)));
  for (SWindMatrix& w : m_matrices) {
    w.horizontal = h;
    w.strength = m_strength;
    double c = w.direction.target;
    // A vertical wind has no heading, so the target moves only by the horizontal share. The loops
    // then bring it within half a turn of the old target, so that trees turn the short way: from 3
    // toward -3 at full share the target becomes about 3.28. It may therefore grow past a full
    // turn.
    double t = (targetAngle - c) * h + c;
    while (t < c - kPi)
      t += 2 * kPi;
    while (t > c + kPi)
      t -= 2 * kPi;
    w.direction.target = t;
    blendGains(w.direction, a.BendLowWind, a.BendHighWind, m_branchFactor, 0.25f);
    w.bend.target = m_strength * a.MaxBendAngle;
    blendGains(w.bend, a.BendLowWind, a.BendHighWind, m_branchFactor);
  }

  // 5. Leaves: rocking, then rustling.
  struct Group {
    // References, so that the shared loop below writes straight into the wind's own controllers
    // and angles.
    std::vector<CPIDController>& ctl;
    std::vector<float>& angles;
    const float *frequency, *amplitude, *low, *high;
  };
  Group groups[2] = {{m_rockCtl, m_rock, a.RockFrequency, a.RockAngles, a.RockLowWind,
                      a.RockHighWind},
                     {m_rustleCtl, m_rustle, a.RustleFrequency, a.RustleAngles, a.RustleLowWind,
                      a.RustleHighWind}};
  for (Group& g : groups)
    for (size_t i = 0; i < g.ctl.size(); i++) {
      CPIDController& c = g.ctl[i];
      // A target of 0 marks a leaf at rest or on its way back, which may be given a new swing.
      // Once it comes within 0.5 of a swing's target, it is sent back to 0.
      if (c.target == 0) {
        float f = blend(g.frequency, m_leafFactor);
        if (f / 60.0f * dt > rnd()) {
          float amp = blend(g.amplitude, m_leafFactor);
          c.target = rnd() * 2 * amp - amp;
        }
      } else if (std::fabs(c.current - c.target) < 0.5) {
        c.target = 0;
      }
      g.angles[i] = static_cast<float>(c.GetValue(dt));
      // Set after GetValue, so the new leaf gains count from the next update on.
      blendGains(c, g.low, g.high, m_leafFactor);
    }

  // 6. Matrices.
  for (SWindMatrix& w : m_matrices) {
    w.bendAngle = static_cast<float>(w.bend.GetValue(dt));
    w.directionAngle = static_cast<float>(w.direction.GetValue(dt));
    // Must come first, as it overwrites last frame's matrix; the two vibration turns are then
    // multiplied onto the bend. The bend angle is in degrees, the direction in radians.
    w.matrix.RotateAxis(w.bendAngle, std::cos(w.directionAngle), std::sin(w.directionAngle), 0);
    w.matrix.Rotate(static_cast<float>(w.vibrationX.GetValue(dt)), 'x');
    w.matrix.Rotate(static_cast<float>(w.vibrationY.GetValue(dt)), 'y');
  }
  return m_strength;
}

// Puts the controllers at rest without resizing anything. The angles and matrices themselves
// change only at the next Advance.
void CSpeedWind::Reset()
{
  for (SWindMatrix& w : m_matrices) {
    w.bend.Rest();
    w.direction.Rest();
    w.vibrationX.Rest();
    w.vibrationY.Rest();
    lowWindGains(w);
  }
  for (int g = 0; g < 2; g++) {
    const float* low = g ? m_attr.RustleLowWind : m_attr.RockLowWind;
    for (CPIDController& c : g ? m_rustleCtl : m_rockCtl) {
      c.Rest();
      c.SetGains(low[0], low[1], low[2], low[3]);
      // Each leaf angle gets its own target between -10 and 10, so the leaves don't start out in
      // step.
      c.target = rnd() * 20 - 10;
    }
  }
  m_gust.Rest();
  m_firstUpdate = true;
}

// Uses the rock and rustle angles of the last Advance, so it belongs after it. d must have length
// 1 for the pitch to be right; the clamp only keeps rounding from pushing asin out of its range.
// For (0, 1, 0) the azimuth is 90 and the pitch 0.
void CSpeedWind::ComputeLeafMatrices(const float* d)
{
  float azimuth = std::atan2(d[1], d[0]) * 57.29578f;
  float pitch = -std::asin(std::max(-1.0f, std::min(1.0f, d[2]))) * 57.29578f;
  // Every leaf starts from the same camera-facing turn; only its own angles differ.
  CSpeedWindMatrix facing;
  // Stretches the third column. Later turns multiply from the left, so the factor carries through
  // to every leaf's matrix.
  facing.m[10] = 1.1f;
  facing.Rotate(azimuth, 'z');
  facing.Rotate(pitch, 'y');
  for (int j = 0; j < NumLeafAngles(); j++) {
    CSpeedWindMatrix m = facing;
    m.Rotate(m_rustle[j], 'z');
    m.Rotate(m_rock[j], 'x');
    std::memcpy(&m_leafMatrices[16 * static_cast<size_t>(j)], m.m, sizeof m.m);
  }
}

float CSpeedWind::RandomInRange(float a, float b) { return a + rnd() * (b - a); }

// All or nothing: one bad line leaves the current attributes untouched.
bool CSpeedWind::applyParse(WindParser& parser)
{
  if (!parser.errors.empty())
    return false;
  SetAttributes(parser.attr);
  return true;
}

// Reports failure only by its result: the parser's messages are dropped here, unlike in Load.
bool CSpeedWind::LoadDataFile(const char* name)
{
  int h = fileOpen(name);
  if (h < 0)
    return false;
  WindParser parser;
  char buf[2047];
  while (fileGets(h, buf, sizeof buf) > 0)
    parser.Line(buf);
  fileClose(h);
  return applyParse(parser);
}

bool CSpeedWind::Load(std::istream& in)
{
  if (!in) {
    m_error = "NULL stream passed to CSpeedWind::Load( )";
    return false;
  }
  WindParser parser;
  std::string line;
  // Text past 2046 characters of a line is dropped.
  while (std::getline(in, line))
    parser.Line(line.size() > 2046 ? line.substr(0, 2046) : line);
  bool ok = applyParse(parser);
  // m_error is for streams that can't be read. Line errors go to m_message, which becomes empty
  // when all lines were accepted.
  if (!ok)
    m_error.clear();
  m_message = parser.errors;
  return ok;
}

bool CSpeedWind::LoadFile(const std::string& path)
{
  std::ifstream in(path);
  if (!in) {
    m_error = "Failed to open '" + path + "'";
    return false;
  }
  return Load(in);
}

bool CSpeedWind::Save(const std::string& path) const
{
  std::ofstream out(path, std::ios::trunc);
  if (!out)
    return false;
  // keys() needs attributes it can point into for writing, which this const method doesn't have.
  SWindAttributes copy = m_attr;
  // The sections below don't follow the order of keys(), so values are fetched by name. A name
  // that keys() doesn't know makes at() throw, so a new key needs adding in both places.
  std::map<std::string, Key> byName;
  for (const Key& k : keys(copy))
    byName.emplace(k.name, k);
  auto put = [&](const std::string& name) {
    const Key& k = byName.at(name);
    out << name << "=";
    if (k.i)
      out << *k.i;
    else
      out << *k.f;
    // Floats are written with the stream's default six significant digits, so 0.1234567 comes back
    // as 0.123457.
    out << "\n";
  };
  auto gains = [&](const char* n) {
    for (const char* s : {".p", ".i", ".d", ".a"})
      put(std::string(n) + s);
  };
  auto pair = [&](const char* n, bool minMax) {
    put(std::string(n) + (minMax ? ".min" : ".low"));
    put(std::string(n) + (minMax ? ".max" : ".high"));
  };
  // Headings and blank lines are for human readers; the parser skips both.
  out << "[General]\n";
  put("BranchStrengthExponent");
  put("LeafStrengthExponent");
  put("NumLeafAngles");
  put("NumMatrices");
  out << "\n[Bend Angle]\n";
  put("MaxBendAngle");
  gains("BendLowWind");
  gains("BendHighWind");
  out << "\n[Vibration]\n";
  pair("VibrationAngles", false);
  pair("VibrationFrequency", false);
  gains("VibrationLowWind");
  gains("VibrationHighWind");
  out << "\n[Gusts]\n";
  put("GustsPerMinute");
  pair("GustStrength", true);
  pair("GustDuration", true);
  gains("GustResponsiveness");
  out << "\n[Leaf Rocking]\n";
  pair("RockAngles", false);
  pair("RockFrequency", false);
  gains("RockLowWind");
  gains("RockHighWind");
  out << "\n[Leaf Rustling]\n";
  pair("RustleAngles", false);
  pair("RustleFrequency", false);
  gains("RustleLowWind");
  gains("RustleHighWind");
  return bool(out);
}
