// The trees' shared wind: wind matrices (bend plus vibration) and leaf rocking and rustling
// angles, each quantity driven toward a random target by a PID controller, from a wind file of
// key=value lines.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class CPIDController {
public:
  double current = 0, target = 0;
  double P = 1, I = 0, D = 0, A = 0;
  double lastError = 0, lastChange = 0, errorSum = 0;
  bool derivativeReady = false;
  double lastDt = 0;

  void SetGains(double p, double i, double d, double a) { P = p; I = i; D = d; A = a; }
  // One step of dt seconds (capped at 0.03; 0 returns the value unchanged).
  double GetValue(double dt);
  // Back to rest: value, target and memory cleared (the last step stays).
  void Rest();
};

// A 4 x 4 matrix stored row by row.
class CSpeedWindMatrix {
public:
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  void LoadIdentity();
  // M := R x M for a rotation of angle degrees about 'x', 'y' or 'z'.
  void Rotate(float angle, char axis);
  // M := the rotation of angle degrees about the unit axis.
  void RotateAxis(float angle, float x, float y, float z);
};

class CSpeedWind {
public:
  struct SWindAttributes {
    int NumMatrices = 4;
    float BendLowWind[4] = {3, 0, 0, 0.1f};
    float BendHighWind[4] = {3, 0, 0, 0.1f};
    float VibrationLowWind[4] = {1, 0, 0, 0.001f};
    float VibrationHighWind[4] = {10, 0, 0, 0.1f};
    float VibrationFrequency[2] = {50, 1000};
    float VibrationAngles[2] = {4, 3};
    float MaxBendAngle = 60;
    float BranchStrengthExponent = 3;
    float GustStrength[2] = {0.05f, 0.45f};
    float GustDuration[2] = {0.5f, 5};
    float GustsPerMinute = 15;
    float GustResponsiveness[4] = {2, 0, 0, 0.001f};
    float LeafStrengthExponent = 5;
    int NumLeafAngles = 6;
    float RockLowWind[4] = {0.2f, 0.01f, 0, 0};
    float RustleLowWind[4] = {0.5f, 0.05f, 0, 0};
    float RockHighWind[4] = {0.2f, 0.01f, 1, 0};
    float RustleHighWind[4] = {3, 6, 1, 0};
    float RockFrequency[2] = {10, 50};
    float RustleFrequency[2] = {50, 500};
    float RockAngles[2] = {4, 2};
    float RustleAngles[2] = {3, 5};
  };
  // Bounds of the two counts: a file or caller asking for more is refused (file) or clamped.
  static constexpr int kMaxMatrices = 64;
  static constexpr int kMaxLeafAngles = 1024;

  struct SWindMatrix {
    CSpeedWindMatrix matrix;
    float horizontal = 0, strength = 0, bendAngle = 0, directionAngle = 0;
    CPIDController bend, direction, vibrationX, vibrationY;
  };

  CSpeedWind();
  CSpeedWind(const CSpeedWind& other);
  CSpeedWind& operator=(const CSpeedWind&) = delete;
  virtual ~CSpeedWind() = default;

  // Through the file layer; false when it cannot be opened or a line is not recognised.
  bool LoadDataFile(const char* name);
  bool Load(std::istream& in);
  bool LoadFile(const std::string& path);
  bool Save(const std::string& path) const;

  void SetAttributes(const SWindAttributes& attributes);
  const SWindAttributes& Attributes() const { return m_attr; }

  // Advances to time (seconds) with a base strength 0..1 and a direction; the strength with gusts.
  float Advance(float time, float strength, float x, float y, float z);
  void Reset();
  const float* WindMatrix(int i) const { return m_matrices[i].matrix.m; }
  int NumWindMatrices() const { return static_cast<int>(m_matrices.size()); }
  const SWindMatrix& Matrix(int i) const { return m_matrices[i]; }
  float* RockAngles() { return m_rock.data(); }
  float* RustleAngles() { return m_rustle.data(); }
  int NumLeafAngles() const { return static_cast<int>(m_rock.size()); }
  void ComputeLeafMatrices(const float* cameraDirection);
  const float* LeafMatrix(int i) const { return &m_leafMatrices[16 * i]; }
  static float RandomInRange(float a, float b);

  const std::string& ErrorText() const { return m_error; }
  const std::string& MessageText() const { return m_message; }
  float TimeStep() const { return m_dt; }
  float Strength() const { return m_strength; }
  float GustTarget() const { return static_cast<float>(m_gust.target); }
  float GustEnd() const { return m_gustEnd; }

private:
  void Rebuild();
  void lowWindGains(SWindMatrix& w) const;
  bool applyParse(class WindParser& parser);

  SWindAttributes m_attr;
  float m_lastTime = 0, m_strength = 0, m_branchFactor = 0, m_leafFactor = 0, m_dt = 0;
  bool m_firstUpdate = true;
  float m_gustEnd = 0;
  CPIDController m_gust;
  std::string m_error, m_message;
  std::vector<SWindMatrix> m_matrices;
  std::vector<CPIDController> m_rockCtl, m_rustleCtl;
  std::vector<float> m_rock, m_rustle;
  std::vector<float> m_leafMatrices;
};
