// Growth curves of the tree kit: the curve text, its parse and its 500-step sampling.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/treekit/treekit.h"

namespace {
constexpr int kSamples = 500;

bool number(std::istringstream& in, float& out)
{
  std::string word;
  if (!(in >> word))
    return false;
  out = std::strtof(word.c_str(), nullptr);
  if (!std::isfinite(out))
    out = 0;
  return true;
}
}  // namespace

void CIdvBezierSpline::parse(const std::string& source)
{
  text = source;
  points.clear();
  samples.clear();
  std::istringstream in(source);
  std::string word;
  if (!(in >> word) || word != "BezierSpline")
    return;
  if (!number(in, minimum) || !number(in, maximum) || !number(in, variance))
    return;
  if (!(in >> word) || word[0] != '{')
    return;
  float countValue = 0;
  if (!number(in, countValue) || !(countValue > 0))
    return;
  // The count only bounds the loop; the words present bound it too.
  long count = countValue > 100000.0f ? 100000 : static_cast<long>(countValue);
  for (long i = 0; i < count; i++) {
    Point p;
    if (!number(in, p.x) || !number(in, p.y) || !number(in, p.tx) || !number(in, p.ty) ||
        !number(in, p.len))
      break;
    float l = std::sqrt(p.tx * p.tx + p.ty * p.ty);
    if (l > 0) {
      p.tx /= l;
      p.ty /= l;
    }
    points.push_back(p);
  }
  sample();
}

std::string CIdvBezierSpline::toText() const
{
  char buf[256];
  std::string out = "BezierSpline ";
  std::snprintf(buf, sizeof buf, "%g %g %g\n", minimum, maximum, variance);
  out += buf;
  out += "{\n";
  std::snprintf(buf, sizeof buf, "\t%d\n", static_cast<int>(points.size()));
  out += buf;
  for (const Point& p : points) {
    std::snprintf(buf, sizeof buf, "\t%g %g %g %g %g\n", p.x, p.y, p.tx, p.ty, p.len);
    out += buf;
  }
  out += "\n}\n";
  return out;
}

// Between two neighbouring points y follows a cubic Bezier whose inner control values lie along
// each point's tangent, scaled by its tangent length.
void CIdvBezierSpline::sample()
{
  samples.clear();
  if (points.size() < 2)
    return;
  samples.resize(kSamples);
  const Point* const pts = points.data();
  const size_t last = points.size() - 1;
  float* const out = samples.data();
  // The segment's ends and control values change only when x passes into the next segment.
  size_t seg = 0;
  float ax = 0, span = 0, y0 = 0, y1 = 0, y2 = 0, y3 = 0;
  bool stale = true;
  for (int i = 0; i < kSamples; i++) {
    float x = static_cast<float>(i) / (kSamples - 1);
    while (seg + 1 < last && x > pts[seg + 1].x) {
      seg++;
      stale = true;
    }
    if (stale) {
      const Point& a = pts[seg];
      const Point& b = pts[seg + 1];
      ax = a.x;
      span = b.x - a.x;
      y0 = a.y, y1 = a.y + a.ty * a.len, y2 = b.y - b.ty * b.len, y3 = b.y;
      stale = false;
    }
    float u = span > 0 ? (x - ax) / span : 0.0f;
    u = u < 0 ? 0 : (u > 1 ? 1 : u);
    float v = 1 - u;
    out[i] = v * v * v * y0 + 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u * y3;
  }
}

float CIdvBezierSpline::shape(float x) const
{
  if (samples.empty() || !(x >= 0))
    return samples.empty() ? 0.0f : samples.front();
  int i = x >= 1 ? kSamples - 1 : static_cast<int>(x * (kSamples - 1) + 0.5f);
  return samples[i];
}
