// The animation kit's run-time side (see kit.h).
#include "gr2/kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gr2/curve.h"

namespace gr2 {

// The width is the number of values in the member: a position is three Real32 values in a row.
#define MEMBER(kind, name, ref, width) {kind, name, ref, width, {0, 0, 0}, 0}
#define END_MEMBER {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}

namespace {

// These tables fix the packed vertex layouts that callers' buffers must match: 8 floats or 32
// bytes here, 11 floats or 44 bytes with the tangent.
const MemberDescription kVertexPNT[] = {
    MEMBER(Real32Member, "Position", nullptr, 3), MEMBER(Real32Member, "Normal", nullptr, 3),
    MEMBER(Real32Member, "TextureCoordinates0", nullptr, 2), END_MEMBER};
const MemberDescription kVertexPNGT[] = {
    MEMBER(Real32Member, "Position", nullptr, 3), MEMBER(Real32Member, "Normal", nullptr, 3),
    MEMBER(Real32Member, "Tangent", nullptr, 3), MEMBER(Real32Member, "TextureCoordinates0", nullptr, 2),
    END_MEMBER};

void Identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
}

// Row-major matrix of a transform: scale/shear, then rotation, then translation (row vectors).
void ComposeTransform(const float position[3], const float q[4], const float ss[3][3], float out[16]) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  float len = std::sqrt(x * x + y * y + z * z + w * w);
  // Normalising keeps the matrix a pure rotation for any quaternion length; a zero quaternion
  // becomes no rotation instead of a division by zero.
  if (len > 0) {
    x /= len; y /= len; z /= len; w /= len;
  } else {
    x = y = z = 0; w = 1;
  }
  // Rotation as row vectors (v' = v R).
  float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                   {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                   {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  Identity(out);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0;
      // The scale/shear matrix is read by columns, so row i of the result uses ss[0][i], ss[1][i]
      // and ss[2][i]. For a plain scale, which is diagonal, this makes no difference.
      for (int k = 0; k < 3; ++k) s += ss[k][i] * r[k][j];
      out[i * 4 + j] = s;
    }
  for (int j = 0; j < 3; ++j) out[12 + j] = position[j];
}

// The flag bits say which parts are stored. A part without its bit takes the neutral value
// whatever its fields hold: flags 3 give position and orientation with unit scale.
void RestTransform(const Transform& t, BoneTransform& out) {
  const bool hasPos = t.Flags & 1, hasRot = t.Flags & 2, hasScale = t.Flags & 4;
  for (int i = 0; i < 3; ++i) out.Position[i] = hasPos ? t.Position[i] : 0.0f;
  for (int i = 0; i < 4; ++i) out.Orientation[i] = hasRot ? t.Orientation[i] : (i == 3 ? 1.0f : 0.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.ScaleShear[i][j] = hasScale ? t.ScaleShear[i][j] : (i == j ? 1.0f : 0.0f);
}

// The value of a curve at t: linear between the decoded knots around t (the ends hold).
bool SampleCurve(const Curve& curve, float t, int dimension, const float* identity, float* out) {
  if (!curve.CurveData.Type || !CurveFormatIsValid(&curve)) return false;
  // A curve wider than the caller's array is refused, and the caller then keeps its rest value.
  // The local arrays hold four floats, so dimension may be at most 4.
  if (CurveDimension(&curve) > dimension && !IsIdentityCurve(&curve)) return false;
  const int knots = CurveKnotCount(&curve);
  if (knots <= 0) {
    DecodeKnot(&curve, 0, out, identity);
    return true;
  }
  int k = CurveLocateKnot(&curve, t);
  k = std::clamp(k, 0, knots - 1);
  float a[4] = {}, b[4] = {};
  float ta = DecodeKnot(&curve, k, a, identity);
  // The located knot may be the first one past t: step back to the one at or before it.
  while (k > 0 && ta > t) ta = DecodeKnot(&curve, --k, a, identity);
  // Before the first knot and from the last one on, the knot's value is held.
  if (k + 1 >= knots || t <= ta) {
    std::memcpy(out, a, sizeof(float) * dimension);
    return true;
  }
  const float tb = DecodeKnot(&curve, k + 1, b, identity);
  // Knots with equal times give 0 instead of a division by zero. For knots at 1.0 and 1.5 and t =
  // 1.125, f is 0.25, so values 2 and 6 give 3.
  const float f = tb > ta ? std::clamp((t - ta) / (tb - ta), 0.0f, 1.0f) : 0.0f;
  for (int i = 0; i < dimension; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
  return true;
}

}  // namespace

const MemberDescription* VertexPNTType() { return kVertexPNT; }
const MemberDescription* VertexPNGTType() { return kVertexPNGT; }

// The caller owns the pose and frees it with FreeLocalPose. A negative capacity makes an empty
// pose.
LocalPose* NewLocalPose(int boneCapacity) {
  auto* p = new LocalPose;
  p->Bones.resize(std::max(boneCapacity, 0));
  return p;
}
void FreeLocalPose(LocalPose* pose) { delete pose; }
BoneTransform* GetLocalPoseTransform(LocalPose* pose, int bone) {
  if (!pose || bone < 0 || bone >= int(pose->Bones.size())) return nullptr;
  return &pose->Bones[bone];
}

// Both arrays hold 16 floats per bone and start as identities, so a bone that has not been built
// yet reads as unmoved rather than as zeros.
WorldPose* NewWorldPose(int boneCount) {
  auto* p = new WorldPose;
  const int n = std::max(boneCount, 0);
  p->World.assign(size_t(n) * 16, 0.0f);
  p->Composite.assign(size_t(n) * 16, 0.0f);
  for (int i = 0; i < n; ++i) {
    Identity(&p->World[size_t(i) * 16]);
    Identity(&p->Composite[size_t(i) * 16]);
  }
  return p;
}
void FreeWorldPose(WorldPose* pose) { delete pose; }
float* GetWorldPose4x4(WorldPose* pose, int bone) {
  if (!pose || bone < 0 || size_t(bone) * 16 >= pose->World.size()) return nullptr;
  return &pose->World[size_t(bone) * 16];
}
float* GetWorldPoseComposite4x4(WorldPose* pose, int bone) {
  if (!pose || bone < 0 || size_t(bone) * 16 >= pose->Composite.size()) return nullptr;
  return &pose->Composite[size_t(bone) * 16];
}
float* GetWorldPoseComposite4x4Array(WorldPose* pose) {
  return pose && !pose->Composite.empty() ? pose->Composite.data() : nullptr;
}

// With row vectors a is applied first, then b. out must not overlap either input, because they are
// still read while it is being filled.
void Multiply4x4(float out[16], const float a[16], const float b[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      out[i * 4 + j] = s;
    }
}

// Walks the bones in index order, so a parent must come before its children. With first above 0,
// parents below the range supply the matrices they already have in world; bones outside the range
// are left alone.
void BuildWorldPose(const Skeleton* skeleton, int first, int count, const LocalPose* local, const float* offset,
                    WorldPose* world) {
  if (!skeleton || !world) return;
  float identity[16];
  Identity(identity);
  const float* base = offset ? offset : identity;
  const int bones = std::min(skeleton->Bones.Count, int(world->World.size() / 16));
  const int end = std::min(first + count, bones);
  for (int i = std::max(first, 0); i < end; ++i) {
    const Bone& bone = skeleton->Bones.Items[i];
    BoneTransform rest;
    const BoneTransform* t = nullptr;
    // Bones that the local pose does not cover take the skeleton's rest transform.
    if (local && i < int(local->Bones.size())) {
      t = &local->Bones[i];
    } else {
      RestTransform(bone.Transform, rest);
      t = &rest;
    }
    float m[16];
    ComposeTransform(t->Position, t->Orientation, t->ScaleShear, m);
    const int parent = bone.ParentIndex;
    // A bone without an earlier parent counts as a root and hangs on the offset, which is how the
    // whole model gets placed.
    const float* parentWorld = (parent >= 0 && parent < i) ? &world->World[size_t(parent) * 16] : base;
    Multiply4x4(&world->World[size_t(i) * 16], m, parentWorld);
    // The composite first takes a point into the bone's space with the stored inverse, then out to
    // the world.
    Multiply4x4(&world->Composite[size_t(i) * 16], bone.InverseWorldTransform, &world->World[size_t(i) * 16]);
  }
}

void GetAttachmentOffset(const Skeleton* skeleton, int bone, float out[16]) {
  Identity(out);
  if (!skeleton || bone < 0 || bone >= skeleton->Bones.Count) return;
  std::memcpy(out, skeleton->Bones.Items[bone].InverseWorldTransform, 16 * sizeof(float));
}

// A control keeps just a pointer to its mask, so the mask must outlive the controls that use it.
// Bones past its end weigh nothing when sampled.
TrackMask* NewTrackMask(float defaultWeight, int boneCount) {
  auto* m = new TrackMask;
  m->Weights.assign(std::max(boneCount, 0), defaultWeight);
  return m;
}
void FreeTrackMask(TrackMask* mask) { delete mask; }
void SetTrackMaskBoneWeight(TrackMask* mask, int bone, float weight) {
  if (mask && bone >= 0 && bone < int(mask->Weights.size())) mask->Weights[bone] = weight;
}

// The instance points at the model and its skeleton without copying them; both must outlive it.
ModelInstance* InstantiateModel(const Model* model) {
  if (!model) return nullptr;
  auto* inst = new ModelInstance;
  inst->Source = model;
  inst->SourceSkeleton = model->Skeleton;
  return inst;
}

void FreeModelInstance(ModelInstance* instance) {
  if (!instance) return;
  // The instance owns its controls, so control pointers kept elsewhere are dead after this.
  for (Control* c : instance->Controls) delete c;
  delete instance;
}

const Skeleton* GetSourceSkeleton(const ModelInstance* instance) {
  return instance ? instance->SourceSkeleton : nullptr;
}

// Compares exact case and returns the first match, or -1 for an unknown name or null input.
int FindBoneByName(const Skeleton* skeleton, const char* name) {
  if (!skeleton || !name) return -1;
  for (int i = 0; i < skeleton->Bones.Count; ++i) {
    const char* n = skeleton->Bones.Items[i].Name;
    if (n && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

void SetModelClock(ModelInstance* instance, float seconds) {
  if (instance) instance->Clock = seconds;
}

void FreeCompletedModelControls(ModelInstance* instance) {
  if (!instance) return;
  auto& list = instance->Controls;
  for (size_t i = 0; i < list.size();) {
    // The index stays put after an erase because the next control has moved into that place.
    if (instance->Clock >= list[i]->CompleteAt) {
      delete list[i];
      list.erase(list.begin() + i);
    } else {
      ++i;
    }
  }
}

Control* PlayControlledAnimation(float startTime, const Animation* animation, ModelInstance* instance,
                                 const TrackMask* mask) {
  if (!animation || !instance) return nullptr;
  auto* c = new Control;
  c->Instance = instance;
  c->Anim = animation;
  // Just the first track group is played. An animation without one still gets a control, which
  // sampling skips.
  c->Group = animation->TrackGroups.Count > 0 ? animation->TrackGroups.Get(0) : nullptr;
  c->Mask = mask;
  c->StartTime = startTime;
  instance->Controls.push_back(c);
  return c;
}

void FreeControl(Control* control) {
  if (!control) return;
  // Taken off the instance's list before it is deleted, or the instance would use and delete it
  // again.
  if (control->Instance) {
    auto& list = control->Instance->Controls;
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
  }
  delete control;
}

// A count of 0 means looping without end, and negative counts become 0.
void SetControlLoopCount(Control* control, int count) { control->LoopCount = std::max(count, 0); }
// Clip time that is not wrapped to the clip's length. With base 1, start 10, speed 0.5 and the
// instance's clock at 12, it is 2.
float GetControlRawLocalClock(const Control* control) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  return control->LocalBase + (now - control->StartTime) * control->Speed;
}
void SetControlRawLocalClock(Control* control, float clock) {
  // The base is now counted from this moment, so StartTime moves to the present. A control that
  // was due to start later becomes active at once, unless its completion time has passed.
  control->StartTime = control->Instance ? control->Instance->Clock : 0.0f;
  control->LocalBase = clock;
}
float GetControlDuration(const Control* control) { return control->Anim ? control->Anim->Duration : 0.0f; }
int GetControlLoopIndex(const Control* control) {
  const float d = GetControlDuration(control);
  if (d <= 0) return 0;
  // With a duration of 2, raw clock 5 is loop 2; with a loop count of 2 it is held at 1, the last
  // loop.
  const int i = int(std::floor(GetControlRawLocalClock(control) / d));
  return control->LoopCount > 0 ? std::clamp(i, 0, control->LoopCount - 1) : std::max(i, 0);
}
float GetControlSpeed(const Control* control) { return control->Speed; }
void SetControlSpeed(Control* control, float speed) {
  // The local clock carries on from where it is.
  const float clock = GetControlRawLocalClock(control);
  control->Speed = speed;
  SetControlRawLocalClock(control, clock);
}
void SetControlWeight(Control* control, float weight) { control->Weight = weight; }
float GetControlDurationLeft(const Control* control) {
  // An endless loop answers with a huge number, so tests for "finished" fail without a special
  // case.
  if (control->LoopCount == 0) return 3.0e38f;
  const float total = GetControlDuration(control) * float(control->LoopCount);
  const float clock = GetControlRawLocalClock(control);
  // In clip seconds, not divided by the speed. Three loops of 2 seconds at clock 5 leave 1; played
  // backwards, what is left is the clock itself.
  return control->Speed >= 0 ? total - clock : clock;
}
// The start time is included and the completion time is not, which matches
// FreeCompletedModelControls.
bool ControlIsActive(const Control* control) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  return now >= control->StartTime && now < control->CompleteAt;
}

// Easing in climbs linearly from its starting value to 1: over 10 to 12 from 0, at 10.5 it gives
// 0.25. Easing out falls to 0. The comparisons come before the divisions, so a zero-length ease
// switches over without dividing by zero.
float GetControlEaseCurveMultiplier(const Control* control) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  float m = 1;
  if (control->EaseInOn) {
    if (now <= control->EaseInStart) m = control->EaseInFrom;
    else if (now < control->EaseInEnd)
      m = control->EaseInFrom + (1 - control->EaseInFrom) * (now - control->EaseInStart) /
                                    (control->EaseInEnd - control->EaseInStart);
  }
  if (control->EaseOutOn) {
    float o = control->EaseOutFrom;
    if (now >= control->EaseOutEnd) o = 0;
    else if (now > control->EaseOutStart)
      o = control->EaseOutFrom * (control->EaseOutEnd - now) / (control->EaseOutEnd - control->EaseOutStart);
    m = std::min(m, o);
  }
  return m;
}

void EaseControlIn(Control* control, float duration, bool fromCurrent) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  // Read before the flags change. A control caught fading out at 0.4 climbs again from 0.4 instead
  // of dropping to 0 first.
  control->EaseInFrom = fromCurrent ? GetControlEaseCurveMultiplier(control) : 0.0f;
  control->EaseInOn = true;
  control->EaseOutOn = false;
  control->EaseInStart = now;
  control->EaseInEnd = now + std::max(duration, 0.0f);
}

float EaseControlOut(Control* control, float duration) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  control->EaseOutFrom = GetControlEaseCurveMultiplier(control);
  control->EaseInOn = false;
  control->EaseOutOn = true;
  control->EaseOutStart = now;
  control->EaseOutEnd = now + std::max(duration, 0.0f);
  // The fade does not end the control. The returned time can be given to CompleteControlAt so that
  // the control is freed once it is silent.
  return control->EaseOutEnd;
}

void CompleteControlAt(Control* control, float time) { control->CompleteAt = time; }

// For each bone, adds up the weighted values of the active controls and then normalises them. The
// instance's clock must be set first. Bones outside the range keep what the pose held.
void SampleModelAnimations(ModelInstance* instance, int first, int count, LocalPose* pose) {
  if (!instance || !pose || !instance->SourceSkeleton) return;
  const Skeleton* sk = instance->SourceSkeleton;
  const int end = std::min({first + count, sk->Bones.Count, int(pose->Bones.size())});
  static const float kIdentityQuat[4] = {0, 0, 0, 1};
  static const float kIdentityScale[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  static const float kZero[3] = {0, 0, 0};
  for (int b = std::max(first, 0); b < end; ++b) {
    const Bone& bone = sk->Bones.Items[b];
    BoneTransform rest;
    RestTransform(bone.Transform, rest);
    float pos[3] = {}, quat[4] = {}, total = 0;
    for (Control* c : instance->Controls) {
      if (!ControlIsActive(c) || !c->Group) continue;
      // Three weights multiply: the control's own, its ease and the mask's for this bone. At 0.5 *
      // 0.5 * 1 the control counts a quarter.
      float w = c->Weight * GetControlEaseCurveMultiplier(c);
      if (c->Mask) w *= b < int(c->Mask->Weights.size()) ? c->Mask->Weights[b] : 0.0f;
      if (w <= 0) continue;
      const TransformTrack* track = nullptr;
      // Tracks are matched to bones by name, not by index, so an animation may order or omit bones
      // differently. A bone without a track adds its rest pose at the control's full weight.
      for (int t = 0; t < c->Group->TransformTracks.Count; ++t) {
        const char* n = c->Group->TransformTracks.Items[t].Name;
        if (n && bone.Name && std::strcmp(n, bone.Name) == 0) {
          track = &c->Group->TransformTracks.Items[t];
          break;
        }
      }
      float p[3], q[4];
      std::memcpy(p, rest.Position, sizeof p);
      std::memcpy(q, rest.Orientation, sizeof q);
      if (track) {
        const float d = GetControlDuration(c);
        float local = GetControlRawLocalClock(c);
        const bool loops = c->LoopCount == 0 || local < d * float(c->LoopCount);
        // Wraps while loops remain and holds the end afterwards: with 3 loops of 2 seconds, 5
        // becomes 1 and 6.5 becomes 2. Clocks below 0 show the start.
        if (d > 0) local = loops ? std::fmod(std::max(local, 0.0f), d) : d;
        if (!SampleCurve(track->PositionCurve, local, 3, kZero, p)) std::memcpy(p, rest.Position, sizeof p);
        if (!SampleCurve(track->OrientationCurve, local, 4, kIdentityQuat, q))
          std::memcpy(q, rest.Orientation, sizeof q);
      }
      // Quaternions are blended in one hemisphere.
      const float dot = quat[0] * q[0] + quat[1] * q[1] + quat[2] * q[2] + quat[3] * q[3];
      // q and -q are the same rotation, but adding opposite signs would cancel them. The first
      // control has nothing to compare with and keeps its sign.
      const float s = (total > 0 && dot < 0) ? -w : w;
      for (int i = 0; i < 3; ++i) pos[i] += p[i] * w;
      for (int i = 0; i < 4; ++i) quat[i] += q[i] * s;
      total += w;
    }
    BoneTransform& out = pose->Bones[b];
    if (total <= 0) {
      out = rest;
      continue;
    }
    // Bones only partly covered keep the rest of their weight in the rest pose.
    if (total < 1) {
      // A single control at weight 0.3 with x = 10 over a rest x of 0 gives 3.
      const float r = 1 - total;
      const float dot = quat[0] * rest.Orientation[0] + quat[1] * rest.Orientation[1] +
                        quat[2] * rest.Orientation[2] + quat[3] * rest.Orientation[3];
      for (int i = 0; i < 3; ++i) pos[i] += rest.Position[i] * r;
      for (int i = 0; i < 4; ++i) quat[i] += rest.Orientation[i] * (dot < 0 ? -r : r);
      total = 1;
    }
    // Weights above 1 are averaged: two full controls at x = 2 and x = 4 give 3.
    for (int i = 0; i < 3; ++i) out.Position[i] = pos[i] / total;
    const float len = std::sqrt(quat[0] * quat[0] + quat[1] * quat[1] + quat[2] * quat[2] + quat[3] * quat[3]);
    // Normalising the length replaces the division by the total weight; a sum that cancelled out
    // becomes no rotation.
    for (int i = 0; i < 4; ++i) out.Orientation[i] = len > 0 ? quat[i] / len : kIdentityQuat[i];
    // Scale and shear come from the rest pose; the tracks' position and orientation are the parts
    // sampled here.
    std::memcpy(out.ScaleShear, rest.ScaleShear, sizeof out.ScaleShear);
    (void)kIdentityScale;
  }
}

bool RayHitsOrientedBox(const float m[16], const float boxMin[3], const float boxMax[3], const float origin[3],
                        const float direction[3], float* t) {
  // Into the box frame: the rows 0..2 are its axes (assumed orthonormal), row 3 its origin.
  float o[3], d[3];
  for (int a = 0; a < 3; ++a) {
    const float* axis = &m[a * 4];
    // Projecting on the axes works as the inverse rotation because the axes are taken as
    // orthonormal; a scaled matrix would distort the distances.
    o[a] = (origin[0] - m[12]) * axis[0] + (origin[1] - m[13]) * axis[1] + (origin[2] - m[14]) * axis[2];
    d[a] = direction[0] * axis[0] + direction[1] * axis[1] + direction[2] * axis[2];
  }
  // The part of the ray that lies between all three pairs of faces; each axis narrows it, and an
  // empty span is a miss.
  float lo = -3.0e38f, hi = 3.0e38f;
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to a pair of faces never crosses them, so it must already lie between them.
    if (std::fabs(d[a]) < 1e-12f) {
      if (o[a] < boxMin[a] || o[a] > boxMax[a]) return false;
      continue;
    }
    // Measured in lengths of direction: from -5 with direction 10, faces at -1 and 1 give 0.4 and
    // 0.6. A negative direction gives them the other way round, hence the swap.
    float t0 = (boxMin[a] - o[a]) / d[a], t1 = (boxMax[a] - o[a]) / d[a];
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  // The box lies wholly behind the origin.
  if (hi < 0) return false;
  // An origin inside the box gives 0. Values above 1 are possible, and gr2RayHitBones drops those.
  if (t) *t = std::max(lo, 0.0f);
  return true;
}

int GetMeshVertexCount(const Mesh* mesh) {
  return mesh && mesh->PrimaryVertexData ? mesh->PrimaryVertexData->Vertices.Count : 0;
}
int GetMeshIndexCount(const Mesh* mesh) {
  if (!mesh || !mesh->PrimaryTopology) return 0;
  const TriTopology* t = mesh->PrimaryTopology;
  // The 16-bit list wins when it has entries. CopyMeshIndices16 makes the same choice, so count
  // and source agree.
  return t->Indices16.Count > 0 ? t->Indices16.Count : t->Indices.Count;
}
// out needs room for GetMeshIndexCount entries and mesh must not be null. Indices from the 32-bit
// list have to fit in 16 bits.
void CopyMeshIndices16(const Mesh* mesh, uint16_t* out) {
  const int n = GetMeshIndexCount(mesh);
  const TriTopology* t = mesh->PrimaryTopology;
  for (int i = 0; i < n; ++i)
    out[i] = t->Indices16.Count > 0 ? uint16_t(t->Indices16.Items[i].Int16) : uint16_t(t->Indices.Items[i].Int32);
}
// out must hold the vertex count times the layout's size: 100 vertices of VertexPNTType take 3200
// bytes.
void CopyMeshVertices(const Mesh* mesh, const MemberDescription* layout, void* out) {
  const int n = GetMeshVertexCount(mesh);
  if (n <= 0) return;
  const VariantArray& v = mesh->PrimaryVertexData->Vertices;
  ConvertVertices(n, v.Type, v.Items, layout, out);
}
bool MeshIsRigid(const Mesh* mesh) { return mesh && mesh->BoneBindings.Count == 1; }

}  // namespace gr2
