// Growth curves of the tree kit: the curve text, its parse and its values at 500 steps.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/treekit/treekit.h"

namespace {
constexpr int kSamples = 500;

// The words of a curve text: runs of characters between white space (space, tab, and line feed
// to carriage return), as a stream of the classic locale splits them. Each word is read where it
// lies in the text, with no copy: a number never spans white space, so a conversion started at
// a word ends inside it.
class Words {
public:
  explicit Words(const std::string& text) : m_at(text.c_str()), m_end(text.c_str() + text.size()) {}

  // The next word's first character and length; false when only white space is left.
  bool next(const char*& word, size_t& length)
  {
    while (m_at < m_end && space(*m_at))
      m_at++;
    if (m_at == m_end)
      return false;
    word = m_at;
    while (m_at < m_end && !space(*m_at))
      m_at++;
    length = static_cast<size_t>(m_at - word);
    return true;
  }

  // The next word as a number (0 when it is not finite); false when no word is left.
  bool number(float& out)
  {
    const char* word;
    size_t length;
    if (!next(word, length))
      return false;
    out = std::strtof(word, nullptr);
    if (!std::isfinite(out))
      out = 0;
    return true;
  }

private:
  static bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  const char* m_at;
  const char* m_end;
};
}  // namespace

void CIdvBezierSpline::parse(const std::string& source)
{
  text = source;
  points.clear();
  Words in(text);
  const char* word;
  size_t length;
  if (!in.next(word, length) || length != 12 || std::memcmp(word, "BezierSpline", 12) != 0)
    return;
  if (!in.number(minimum) || !in.number(maximum) || !in.number(variance))
    return;
  if (!in.next(word, length) || word[0] != '{')
    return;
  float countValue = 0;
  if (!in.number(countValue) || !(countValue > 0))
    return;
  // The count only bounds the loop; the words present bound it too.
  long count = countValue > 100000.0f ? 100000 : static_cast<long>(countValue);
  for (long i = 0; i < count; i++) {
    Point p;
    if (!in.number(p.x) || !in.number(p.y) || !in.number(p.tx) || !in.number(p.ty) || !in.number(p.len))
      break;
    float l = std::sqrt(p.tx * p.tx + p.ty * p.ty);
    if (l > 0) {
      p.tx /= l;
      p.ty /= l;
    }
    points.push_back(p);
  }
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
// each point's tangent, scaled by its tangent length. A step's segment is the first whose end x it
// does not pass (the last segment takes every x beyond): a later step never lies in an earlier
// segment, so a search may start at the segment of any step before it.
float CIdvBezierSpline::step(int i, size_t& segment) const
{
  const Point* const pts = points.data();
  const size_t last = points.size() - 1;
  const float x = static_cast<float>(i) / (kSamples - 1);
  size_t seg = segment;
  while (seg + 1 < last && x > pts[seg + 1].x)
    seg++;
  segment = seg;
  const Point& a = pts[seg];
  const Point& b = pts[seg + 1];
  const float span = b.x - a.x;
  const float y0 = a.y, y1 = a.y + a.ty * a.len, y2 = b.y - b.ty * b.len, y3 = b.y;
  float u = span > 0 ? (x - a.x) / span : 0.0f;
  u = u < 0 ? 0 : (u > 1 ? 1 : u);
  float v = 1 - u;
  return v * v * v * y0 + 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u * y3;
}

std::vector<float> CIdvBezierSpline::Samples() const
{
  std::vector<float> out;
  if (points.size() < 2)
    return out;
  out.reserve(kSamples);
  size_t segment = 0;
  for (int i = 0; i < kSamples; i++)
    out.push_back(step(i, segment));
  return out;
}

float CIdvBezierSpline::shape(float x) const
{
  if (points.size() < 2)
    return 0.0f;
  int i = !(x >= 0) ? 0 : (x >= 1 ? kSamples - 1 : static_cast<int>(x * (kSamples - 1) + 0.5f));
  size_t segment = 0;
  return step(i, segment);
}
