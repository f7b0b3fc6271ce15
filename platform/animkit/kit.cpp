// The animation kit's run-time side (see kit.h).
#include "platform/animkit/kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/animkit/curve.h"

namespace gr2 {

// Plays animations on model instances and turns the result into skinned vertices. Controls map the
// instance clock to a local clock; SampleModelAnimations blends the active ones into a LocalPose,
// BuildWorldPose chains that into world and composite matrices, BuildMeshBinding4x4Array picks the
// composites a mesh uses, and DeformVertices applies them. Each stage reads what the one before
// left, so they run in that order, after SetModelClock. Controls belong to their instance, while
// models, animations, masks and skeletons are only pointed to and must outlive what refers to
// them.
#define MEMBER(kind, name, ref, width) {kind, name, ref, width, {0, 0, 0}, 0}
// Closes each layout table; memberOffset walks a table until it meets this entry, so a table
// without it would be read past its end.
#define END_MEMBER {EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0}

namespace {

// Order and widths must match struct VertexPNT, since offsets are found by adding up member sizes:
// 12 + 12 + 8 = 32 bytes.
const MemberDescription kVertexPNT[] = {
    MEMBER(Real32Member, "Position", nullptr, 3), MEMBER(Real32Member, "Normal", nullptr, 3),
    MEMBER(Real32Member, "TextureCoordinates0", nullptr, 2), END_MEMBER};
const MemberDescription kVertexPNGT[] = {
    MEMBER(Real32Member, "Position", nullptr, 3), MEMBER(Real32Member, "Normal", nullptr, 3),
    MEMBER(Real32Member, "Tangent", nullptr, 3), MEMBER(Real32Member, "TextureCoordinates0", nullptr, 2),
    END_MEMBER};
// The byte members sit between position and normal, as in VertexPWNT: weights at offset 12,
// indices at 16, normal at 20, texture coordinates at 32.
const MemberDescription kVertexPWNT[] = {
    MEMBER(Real32Member, "Position", nullptr, 3),   MEMBER(NormalUInt8Member, "BoneWeights", nullptr, 4),
    MEMBER(UInt8Member, "BoneIndices", nullptr, 4), MEMBER(Real32Member, "Normal", nullptr, 3),
    MEMBER(Real32Member, "TextureCoordinates0", nullptr, 2), END_MEMBER};
const MemberDescription kVertexPWNGT[] = {
    MEMBER(Real32Member, "Position", nullptr, 3),   MEMBER(NormalUInt8Member, "BoneWeights", nullptr, 4),
    MEMBER(UInt8Member, "BoneIndices", nullptr, 4), MEMBER(Real32Member, "Normal", nullptr, 3),
    MEMBER(Real32Member, "Tangent", nullptr, 3),    MEMBER(Real32Member, "TextureCoordinates0", nullptr, 2),
    END_MEMBER};

void SetIdentity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
}

// Row-major matrix of a transform: scale/shear, then rotation, then translation (row vectors).
void ComposeTransform(const float position[3], const float q[4], const float ss[3][3], float out[16]) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  float len = std::sqrt(x * x + y * y + z * z + w * w);
  // The rotation formula below needs a unit quaternion. One of zero length has no direction to
  // keep and becomes the identity rotation.
  if (len > 0) {
    x /= len; y /= len; z /= len; w /= len;
  } else {
    x = y = z = 0; w = 1;
  }
  // Rotation as row vectors (v' = v R).
  float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                   {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                   {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  SetIdentity(out);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0;
      // ss is read with its indices swapped against r, because its rows are the outputs: ss[0][1]
      // = 0.5 adds half of the input y to x before the rotation is applied.
      for (int k = 0; k < 3; ++k) s += ss[k][i] * r[k][j];
      out[i * 4 + j] = s;
    }
  // Only the first three columns are written; the last one keeps the 0, 0, 0, 1 that SetIdentity
  // put there.
  for (int j = 0; j < 3; ++j) out[12 + j] = position[j];
}

// Bits 1, 2 and 4 of Flags say which parts the transform really carries; the others get identity
// values. With Flags 5, position and scale/shear are taken and the orientation is (0, 0, 0, 1).
void RestTransform(const Transform& t, BoneTransform& out) {
  const bool hasPos = t.Flags & 1, hasRot = t.Flags & 2, hasScale = t.Flags & 4;
  for (int i = 0; i < 3; ++i) out.Position[i] = hasPos ? t.Position[i] : 0.0f;
  for (int i = 0; i < 4; ++i) out.Orientation[i] = hasRot ? t.Orientation[i] : (i == 3 ? 1.0f : 0.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.ScaleShear[i][j] = hasScale ? t.ScaleShear[i][j] : (i == j ? 1.0f : 0.0f);
}

// The value of a curve at t: linear between the decoded knots around t (the ends hold).
bool SampleCurve(const Curve& curve, float t, int dimension, const float* identity, float* out) {
  // False means the curve gives no usable value, and the caller puts its own default back into
  // out. The requested dimension can be at most 4, the size of a and b below.
  if (!curve.CurveData.Type || !CurveFormatIsValid(&curve)) return false;
  if (CurveDimension(&curve) > dimension && !IsIdentityCurve(&curve)) return false;
  const int knots = CurveKnotCount(&curve);
  // Having no knots is not a failure: the value is decoded as knot 0 and the time plays no part.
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
  // At or before the located knot's time, or with no later knot, there is nothing to interpolate
  // towards, so the knot's own value holds.
  if (k + 1 >= knots || t <= ta) {
    std::memcpy(out, a, sizeof(float) * dimension);
    return true;
  }
  const float tb = DecodeKnot(&curve, k + 1, b, identity);
  // With knots at 1 and 3, t = 1.5 gives f = 0.25. Two knots at the same time would divide by
  // zero, so the earlier one is used instead.
  const float f = tb > ta ? std::clamp((t - ta) / (tb - ta), 0.0f, 1.0f) : 0.0f;
  // Components are mixed one by one, so a quaternion can come out shorter than unit length;
  // SampleModelAnimations normalises after its blend.
  for (int i = 0; i < dimension; ++i) out[i] = a[i] + (b[i] - a[i]) * f;
  return true;
}

}  // namespace

const MemberDescription* VertexPNTType() { return kVertexPNT; }
const MemberDescription* VertexPNGTType() { return kVertexPNGT; }

// The bones start as all zeros, scale included, not as identity or the rest pose. BuildWorldPose
// uses any entry that exists, so a bone must be sampled or filled in first or its geometry
// collapses to a point.
LocalPose* NewLocalPose(int boneCapacity) {
  auto* p = new LocalPose;
  p->Bones.resize(std::max(boneCapacity, 0));
  return p;
}
void FreeLocalPose(LocalPose* pose) { delete pose; }
// The pointer leads into the pose's own storage: it is not to be freed, and ends with the pose or
// with any resize of Bones.
BoneTransform* GetLocalPoseTransform(LocalPose* pose, int bone) {
  if (!pose || bone < 0 || bone >= int(pose->Bones.size())) return nullptr;
  return &pose->Bones[bone];
}

WorldPose* NewWorldPose(int boneCount) {
  auto* p = new WorldPose;
  const int n = std::max(boneCount, 0);
  p->World.assign(size_t(n) * 16, 0.0f);
  p->Composite.assign(size_t(n) * 16, 0.0f);
  // Identity rather than zero, so that a bone not yet built leaves geometry where it is instead of
  // collapsing it.
  for (int i = 0; i < n; ++i) {
    SetIdentity(&p->World[size_t(i) * 16]);
    SetIdentity(&p->Composite[size_t(i) * 16]);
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
  // An empty pose gives a definite null here, as data() of an empty vector need not be null.
  return pose && !pose->Composite.empty() ? pose->Composite.data() : nullptr;
}

void Multiply4x4(float out[16], const float a[16], const float b[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      out[i * 4 + j] = s;
    }
}

// Parents must come before their children in the skeleton. When first is above 0, parents below it
// are read as an earlier call left them, so a partial update is only right if those are current.
void BuildWorldPose(const Skeleton* skeleton, int first, int count, const LocalPose* local, const float* offset,
                    WorldPose* world) {
  if (!skeleton || !world) return;
  float identity[16];
  SetIdentity(identity);
  const float* base = offset ? offset : identity;
  // The smaller of the two counts is the limit, so a pose made for fewer bones gets just the ones
  // it has room for.
  const int bones = std::min(skeleton->Bones.Count, int(world->World.size() / 16));
  const int end = std::min(first + count, bones);
  for (int i = std::max(first, 0); i < end; ++i) {
    const Bone& bone = skeleton->Bones.Items[i];
    BoneTransform rest;
    const BoneTransform* t = nullptr;
    // Bones the local pose does not reach fall back to the skeleton's rest transform, as does
    // every bone when local is null.
    if (local && i < int(local->Bones.size())) {
      t = &local->Bones[i];
    } else {
      RestTransform(bone.Transform, rest);
      t = &rest;
    }
    float m[16];
    ComposeTransform(t->Position, t->Orientation, t->ScaleShear, m);
    const int parent = bone.ParentIndex;
    // A parent index that is negative or not below i makes the bone a root placed by the offset,
    // since that parent's matrix would not have been computed yet.
    const float* parentWorld = (parent >= 0 && parent < i) ? &world->World[size_t(parent) * 16] : base;
    // With row vectors the local matrix goes on the left. A bone moved by (0, 2, 0) under a parent
    // moved by (1, 0, 0), neither rotated, ends at (1, 2, 0).
    Multiply4x4(&world->World[size_t(i) * 16], m, parentWorld);
    // Needs the world matrix written just above. It carries a vertex from its rest position into
    // the bone's frame and out to the posed position, so it is the identity while the bone stands
    // at rest.
    Multiply4x4(&world->Composite[size_t(i) * 16], bone.InverseWorldTransform, &world->World[size_t(i) * 16]);
  }
}

void GetAttachmentOffset(const Skeleton* skeleton, int bone, float out[16]) {
  // Set first so that a missing skeleton or an index out of range still leaves a usable matrix in
  // out.
  SetIdentity(out);
  if (!skeleton || bone < 0 || bone >= skeleton->Bones.Count) return;
  std::memcpy(out, skeleton->Bones.Items[bone].InverseWorldTransform, 16 * sizeof(float));
}

// Bones beyond boneCount are not given defaultWeight: sampling treats any bone outside the mask as
// weight 0.
TrackMask* NewTrackMask(float defaultWeight, int boneCount) {
  auto* m = new TrackMask;
  m->Weights.assign(std::max(boneCount, 0), defaultWeight);
  return m;
}
void FreeTrackMask(TrackMask* mask) { delete mask; }
void SetTrackMaskBoneWeight(TrackMask* mask, int bone, float weight) {
  if (mask && bone >= 0 && bone < int(mask->Weights.size())) mask->Weights[bone] = weight;
}

ModelInstance* InstantiateModel(const Model* model) {
  if (!model) return nullptr;
  auto* inst = new ModelInstance;
  inst->Source = model;
  inst->SourceSkeleton = model->Skeleton;
  return inst;
}

void FreeModelInstance(ModelInstance* instance) {
  if (!instance) return;
  // The controls are deleted directly because FreeControl would erase from the very list being
  // walked. Pointers to them held elsewhere end here.
  for (Control* c : instance->Controls) delete c;
  delete instance;
}

const Skeleton* GetSourceSkeleton(const ModelInstance* instance) {
  return instance ? instance->SourceSkeleton : nullptr;
}

// A linear search in which the first of several equal names wins; unnamed bones are passed over.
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

// Frees by CompleteAt alone. Reaching the last loop does not count, so a control stays until
// CompleteControlAt has given it a time that the clock then reaches. Callers must drop their
// pointers to freed controls.
void FreeCompletedModelControls(ModelInstance* instance) {
  if (!instance) return;
  auto& list = instance->Controls;
  for (size_t i = 0; i < list.size();) {
    if (instance->Clock >= list[i]->CompleteAt) {
      delete list[i];
      // Erasing moves the next control into slot i, so i stays put; advancing would skip that one.
      list.erase(list.begin() + i);
    } else {
      ++i;
    }
  }
}

// The instance owns the returned control, but the mask is not copied and must live as long as the
// control uses it. A startTime ahead of the clock is allowed: the control stays inactive until
// then.
Control* PlayControlledAnimation(float startTime, const Animation* animation, ModelInstance* instance,
                                 const TrackMask* mask) {
  if (!animation || !instance) return nullptr;
  auto* c = new Control;
  c->Instance = instance;
  c->Anim = animation;
  // An animation without track groups still gives a control, one whose clock runs but which
  // SampleModelAnimations skips.
  c->Group = animation->TrackGroups.Count > 0 ? animation->TrackGroups.Get(0) : nullptr;
  c->Mask = mask;
  c->StartTime = startTime;
  instance->Controls.push_back(c);
  return c;
}

void FreeControl(Control* control) {
  if (!control) return;
  if (control->Instance) {
    auto& list = control->Instance->Controls;
    // Taken off the instance's list before deletion, or FreeModelInstance would delete it a second
    // time.
    list.erase(std::remove(list.begin(), list.end(), control), list.end());
  }
  delete control;
}

// Negative counts become 0, which means looping for ever.
void SetControlLoopCount(Control* control, int count) { control->LoopCount = std::max(count, 0); }
float GetControlRawLocalClock(const Control* control) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  // Neither wrapped nor limited: with LocalBase 0.5, StartTime 2 and Speed 2, a clock of 3 gives
  // 2.5, and a clock before StartTime can give a negative value.
  return control->LocalBase + (now - control->StartTime) * control->Speed;
}
void SetControlRawLocalClock(Control* control, float clock) {
  // Both values move together: elapsed time restarts at now, so the raw clock reads exactly the
  // given value at this moment. ControlIsActive also tests StartTime, so a control waiting to
  // begin counts as begun.
  control->StartTime = control->Instance ? control->Instance->Clock : 0.0f;
  control->LocalBase = clock;
}
float GetControlDuration(const Control* control) { return control->Anim ? control->Anim->Duration : 0.0f; }
int GetControlLoopIndex(const Control* control) {
  const float d = GetControlDuration(control);
  if (d <= 0) return 0;
  const int i = int(std::floor(GetControlRawLocalClock(control) / d));
  // A finished control reports its last loop: with duration 2, clock 5 and two loops, floor gives
  // 2 and the clamp returns 1.
  return control->LoopCount > 0 ? std::clamp(i, 0, control->LoopCount - 1) : std::max(i, 0);
}
float GetControlSpeed(const Control* control) { return control->Speed; }
void SetControlSpeed(Control* control, float speed) {
  // The local clock carries on from where it is.
  const float clock = GetControlRawLocalClock(control);
  // The clock has to be read before this. After 4 seconds at speed 1 it reads 4; with the speed
  // already set to 2 it would read 8 and the animation would jump.
  control->Speed = speed;
  SetControlRawLocalClock(control, clock);
}
void SetControlWeight(Control* control, float weight) { control->Weight = weight; }
float GetControlDurationLeft(const Control* control) {
  if (control->LoopCount == 0) return 3.0e38f;
  const float total = GetControlDuration(control) * float(control->LoopCount);
  const float clock = GetControlRawLocalClock(control);
  // Measured in local clock time and not divided by the speed. Playing backwards, what is left is
  // the way down to 0. The result goes negative once the end is passed.
  return control->Speed >= 0 ? total - clock : clock;
}
bool ControlIsActive(const Control* control) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  // The end is exclusive, matching the >= in FreeCompletedModelControls. Loops play no part: a
  // control past its last loop stays active and holds its final pose.
  return now >= control->StartTime && now < control->CompleteAt;
}

float GetControlEaseCurveMultiplier(const Control* control) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  float m = 1;
  if (control->EaseInOn) {
    // Easing from 0.2 between 10 and 12 gives 0.2 + 0.8 * 0.5 = 0.6 at 11. The division runs only
    // when now lies strictly between start and end, so an ease of no length never divides by zero.
    if (now <= control->EaseInStart) m = control->EaseInFrom;
    else if (now < control->EaseInEnd)
      m = control->EaseInFrom + (1 - control->EaseInFrom) * (now - control->EaseInStart) /
                                    (control->EaseInEnd - control->EaseInStart);
  }
  if (control->EaseOutOn) {
    float o = control->EaseOutFrom;
    // The end is tested first, so an ease-out of zero length drops to 0 at once. From 0.6 between
    // 4 and 6, the value at 5 is 0.3.
    if (now >= control->EaseOutEnd) o = 0;
    else if (now > control->EaseOutStart)
      o = control->EaseOutFrom * (control->EaseOutEnd - now) / (control->EaseOutEnd - control->EaseOutStart);
    m = std::min(m, o);
  }
  return m;
}

void EaseControlIn(Control* control, float duration, bool fromCurrent) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  // Must be read before the flags and times below change, since it depends on them. Starting from
  // the current multiplier avoids a visible jump when an ease-out is turned round midway.
  control->EaseInFrom = fromCurrent ? GetControlEaseCurveMultiplier(control) : 0.0f;
  control->EaseInOn = true;
  control->EaseOutOn = false;
  control->EaseInStart = now;
  control->EaseInEnd = now + std::max(duration, 0.0f);
}

float EaseControlOut(Control* control, float duration) {
  const float now = control->Instance ? control->Instance->Clock : 0.0f;
  // Captured before the ease-in is switched off, so a control still easing in fades from the level
  // it has reached, not from 1.
  control->EaseOutFrom = GetControlEaseCurveMultiplier(control);
  control->EaseInOn = false;
  control->EaseOutOn = true;
  control->EaseOutStart = now;
  control->EaseOutEnd = now + std::max(duration, 0.0f);
  // The control stays on its instance at multiplier 0 after this time; passing the value to
  // CompleteControlAt lets FreeCompletedModelControls collect it.
  return control->EaseOutEnd;
}

void CompleteControlAt(Control* control, float time) { control->CompleteAt = time; }

float GetControlLocalClock(const Control* c) {
  const float d = GetControlDuration(c);
  const float local = GetControlRawLocalClock(c);
  if (!(d > 0)) return local;
  // Returns the duration itself, as the remainder would be 0 at the end of the last loop and the
  // pose would snap back to the start.
  if (c->LoopCount != 0 && local >= d * float(c->LoopCount)) return d;
  const float r = std::fmod(local, d);
  // fmod keeps the sign of the clock, so negative values are shifted up a loop: with duration 2,
  // -0.5 becomes 1.5.
  return r < 0 ? r + d : r;
}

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
    // Weighted sums over the controls for this bone; total is the weight gathered so far.
    float pos[3] = {}, quat[4] = {}, total = 0;
    for (Control* c : instance->Controls) {
      if (!ControlIsActive(c) || !c->Group) continue;
      float w = c->Weight * GetControlEaseCurveMultiplier(c);
      // The mask scales the weight per bone, so one control can drive some bones and leave others
      // to the rest pose or to other controls.
      if (c->Mask) w *= b < int(c->Mask->Weights.size()) ? c->Mask->Weights[b] : 0.0f;
      if (w <= 0) continue;
      const TransformTrack* track = nullptr;
      for (int t = 0; t < c->Group->TransformTracks.Count; ++t) {
        const char* n = c->Group->TransformTracks.Items[t].Name;
        if (n && bone.Name && std::strcmp(n, bone.Name) == 0) {
          track = &c->Group->TransformTracks.Items[t];
          break;
        }
      }
      float p[3], q[4];
      // A control with no track for this bone still adds the rest pose at its full weight, and so
      // pulls the blend towards rest.
      std::memcpy(p, rest.Position, sizeof p);
      std::memcpy(q, rest.Orientation, sizeof q);
      if (track) {
        const float local = GetControlLocalClock(c);
        // The rest value is copied back on failure, so the result does not depend on what
        // SampleCurve left in p.
        if (!SampleCurve(track->PositionCurve, local, 3, kZero, p)) std::memcpy(p, rest.Position, sizeof p);
        if (!SampleCurve(track->OrientationCurve, local, 4, kIdentityQuat, q))
          std::memcpy(q, rest.Orientation, sizeof q);
      }
      // Quaternions are blended in one hemisphere.
      const float dot = quat[0] * q[0] + quat[1] * q[1] + quat[2] * q[2] + quat[3] * q[3];
      // q and -q are the same rotation, but adding them would cancel out, so q is flipped when it
      // points away from the sum. The first control has nothing to compare with.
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
      // A single control at weight 0.25 leaves 0.75 to the rest pose. Above 1 nothing is added and
      // the division by total does the work: positions 0 and 4 at weights 1 and 3 give 3.
      const float r = 1 - total;
      const float dot = quat[0] * rest.Orientation[0] + quat[1] * rest.Orientation[1] +
                        quat[2] * rest.Orientation[2] + quat[3] * rest.Orientation[3];
      for (int i = 0; i < 3; ++i) pos[i] += rest.Position[i] * r;
      for (int i = 0; i < 4; ++i) quat[i] += rest.Orientation[i] * (dot < 0 ? -r : r);
      total = 1;
    }
    for (int i = 0; i < 3; ++i) out.Position[i] = pos[i] / total;
    // Divided by its own length, not by total, because a sum of differing unit quaternions is
    // shorter than their summed weights. A sum that cancels to zero becomes the identity.
    const float len = std::sqrt(quat[0] * quat[0] + quat[1] * quat[1] + quat[2] * quat[2] + quat[3] * quat[3]);
    for (int i = 0; i < 4; ++i) out.Orientation[i] = len > 0 ? quat[i] / len : kIdentityQuat[i];
    // Scale and shear come from the rest pose, whatever is playing.
    std::memcpy(out.ScaleShear, rest.ScaleShear, sizeof out.ScaleShear);
    (void)kIdentityScale;
  }
}

bool RayHitsOrientedBox(const float m[16], const float boxMin[3], const float boxMax[3], const float origin[3],
                        const float direction[3], float* t) {
  // Into the box frame: the rows 0..2 are its axes (assumed orthonormal), row 3 its origin.
  float o[3], d[3];
  // A dot product with each axis undoes the rotation, which works only while the axes are
  // orthonormal; a scaled matrix would distort both the box and t.
  for (int a = 0; a < 3; ++a) {
    const float* axis = &m[a * 4];
    o[a] = (origin[0] - m[12]) * axis[0] + (origin[1] - m[13]) * axis[1] + (origin[2] - m[14]) * axis[2];
    d[a] = direction[0] * axis[0] + direction[1] * axis[1] + direction[2] * axis[2];
  }
  // The stretch of the ray still inside all axes handled so far; each axis can only narrow it, and
  // an empty stretch is a miss.
  float lo = -3.0e38f, hi = 3.0e38f;
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to these two faces never crosses them, and dividing would blow up. It misses
    // if it starts outside them, otherwise this axis sets no limit.
    if (std::fabs(d[a]) < 1e-12f) {
      if (o[a] < boxMin[a] || o[a] > boxMax[a]) return false;
      continue;
    }
    float t0 = (boxMin[a] - o[a]) / d[a], t1 = (boxMax[a] - o[a]) / d[a];
    // A ray running down the axis meets the max face first. From -5 with direction 2, a box from
    // -1 to 1 gives 2 and 3; t counts in lengths of direction, which need not be a unit vector.
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  // The whole crossing lies behind the origin. An origin inside the box has lo below 0 and reports
  // t = 0.
  if (hi < 0) return false;
  if (t) *t = std::max(lo, 0.0f);
  return true;
}

int GetMeshVertexCount(const Mesh* mesh) {
  return mesh && mesh->PrimaryVertexData ? mesh->PrimaryVertexData->Vertices.Count : 0;
}
int GetMeshIndexCount(const Mesh* mesh) {
  if (!mesh || !mesh->PrimaryTopology) return 0;
  const TriTopology* t = mesh->PrimaryTopology;
  // The 16-bit list wins when both are filled. The other index functions make the same choice,
  // which keeps this count in step with the list they read.
  return t->Indices16.Count > 0 ? t->Indices16.Count : t->Indices.Count;
}
int FindMeshIndexOutside(const Mesh* mesh, int vertexCount) {
  const int n = GetMeshIndexCount(mesh);
  const TriTopology* t = n > 0 ? mesh->PrimaryTopology : nullptr;
  for (int i = 0; i < n; ++i) {
    // 16-bit indices are stored signed, so 40000 arrives as -25536 and the cast restores it.
    // 32-bit ones keep their sign, and a negative one is reported as outside.
    const long v = t->Indices16.Count > 0 ? long(uint16_t(t->Indices16.Items[i].Int16)) : long(t->Indices.Items[i].Int32);
    if (v < 0 || v >= vertexCount) return i;
  }
  return -1;
}
// The mesh must not be null and out needs room for GetMeshIndexCount entries. 32-bit indices lose
// their upper half, 65536 becoming 0; FindMeshIndexOutside with a count of at most 65536 shows
// beforehand whether all fit.
void CopyMeshIndices16(const Mesh* mesh, uint16_t* out) {
  const int n = GetMeshIndexCount(mesh);
  const TriTopology* t = mesh->PrimaryTopology;
  for (int i = 0; i < n; ++i)
    out[i] = t->Indices16.Count > 0 ? uint16_t(t->Indices16.Items[i].Int16) : uint16_t(t->Indices.Items[i].Int32);
}
// out must hold GetMeshVertexCount vertices of the given layout. A missing mesh or vertex data
// counts as zero vertices and leaves out untouched.
void CopyMeshVertices(const Mesh* mesh, const MemberDescription* layout, void* out) {
  const int n = GetMeshVertexCount(mesh);
  if (n <= 0) return;
  const VariantArray& v = mesh->PrimaryVertexData->Vertices;
  ConvertVertices(n, v.Type, v.Items, layout, out);
}
bool MeshIsRigid(const Mesh* mesh) { return mesh && mesh->BoneBindings.Count == 1; }

const MemberDescription* VertexPWNTType() { return kVertexPWNT; }
const MemberDescription* VertexPWNGTType() { return kVertexPWNGT; }

MeshBinding* NewMeshBinding(const Mesh* mesh, const Skeleton* from, const Skeleton* to) {
  if (!mesh) return nullptr;
  auto* b = new MeshBinding;
  b->Source = mesh;
  b->From = from;
  b->To = to;
  // One entry per binding, in the mesh's order and with -1 kept as a placeholder, because the
  // vertices' bone indices count through this same list.
  for (int i = 0; i < mesh->BoneBindings.Count; ++i)
    b->ToBoneIndices.push_back(to ? FindBoneByName(to, mesh->BoneBindings.Items[i].BoneName) : -1);
  return b;
}
void FreeMeshBinding(MeshBinding* binding) { delete binding; }
int GetMeshBindingBoneCount(const MeshBinding* binding) { return binding ? int(binding->ToBoneIndices.size()) : 0; }
const int* GetMeshBindingToBoneIndices(const MeshBinding* binding) {
  return binding && !binding->ToBoneIndices.empty() ? binding->ToBoneIndices.data() : nullptr;
}
// Reads the composites as they stand, so BuildWorldPose has to run for the pose first.
void BuildMeshBinding4x4Array(const MeshBinding* binding, WorldPose* pose, int first, int count, float* out) {
  if (!binding || !out) return;
  const int bones = pose ? int(pose->Composite.size() / 16) : 0;
  const int end = std::min(first + count, GetMeshBindingBoneCount(binding));
  for (int i = std::max(first, 0); i < end; ++i) {
    const int b = binding->ToBoneIndices[size_t(i)];
    // Output begins at the first binding asked for: with first = 2, binding 2 lands in the first
    // 16 floats.
    float* m = out + size_t(i - first) * 16;
    if (b >= 0 && b < bones)
      std::memcpy(m, &pose->Composite[size_t(b) * 16], 16 * sizeof(float));
    else
      SetIdentity(m);
  }
}

namespace {
// Byte offset of a member of a vertex type with the given kind and at least the given width; -1.
int memberOffset(const MemberDescription* type, const char* name, uint32_t kind, int width, int* actualWidth = nullptr) {
  uint32_t at = 0;
  for (const MemberDescription* m = type; m && m->Type != EndMember; ++m) {
    if (m->Name && std::strcmp(m->Name, name) == 0) {
      // Copied out first: a description read from a file may lie at any address, and a reference
      // to its packed member would be a misaligned one.
      const int32_t width = m->ArrayWidth;
      const int w = std::max(width, 1);
      // A name that matches with the wrong kind or too few components ends the search; later
      // members are not tried.
      if (m->Type != kind || w < width) return -1;
      if (actualWidth) *actualWidth = w;
      return int(at);
    }
    // Offsets are the plain sum of the member sizes before, which is right only for packed
    // vertices without padding.
    at += GetMemberSize(*m);
  }
  return -1;
}

void transformPoint(const float* m, const float p[3], float w, float out[3]) {
  // Adds to out instead of replacing it, so the caller clears out once and then calls this for
  // each bone.
  for (int j = 0; j < 3; ++j) out[j] += w * (p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j]);
}
void transformVector(const float* m, const float v[3], float w, float out[3]) {
  // Row 3 of the matrix is left out: a direction turns with the bone but does not move with it.
  for (int j = 0; j < 3; ++j) out[j] += w * (v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j]);
}
void normalize(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A vector of zero length is left as it is, since dividing would fill it with NaN.
  if (len > 0)
    for (int i = 0; i < 3; ++i) v[i] /= len;
}
}  // namespace

MeshDeformer* NewMeshDeformer(const MemberDescription* source, const MemberDescription* target) {
  if (!source || !target) return nullptr;
  // Filled in on the stack, so the early returns below have nothing to free; only a complete one
  // is copied to the heap.
  MeshDeformer d;
  d.SourceType = source;
  d.TargetType = target;
  d.SourceSize = GetTypeSize(source);
  d.TargetSize = GetTypeSize(target);
  d.Position = memberOffset(source, "Position", Real32Member, 3);
  int wWidth = 0, iWidth = 0;
  // Weights are looked for as bytes first, then as floats. WeightsAreBytes records which was
  // found, because DeformVertices reads the two differently.
  d.Weights = memberOffset(source, "BoneWeights", NormalUInt8Member, 1, &wWidth);
  if (d.Weights < 0) {
    d.Weights = memberOffset(source, "BoneWeights", Real32Member, 1, &wWidth);
    d.WeightsAreBytes = false;
  }
  d.Indices = memberOffset(source, "BoneIndices", UInt8Member, 1, &iWidth);
  // A weight counts only with an index to go with it: four weights and two indices give 2
  // influences.
  d.WeightCount = std::min({wWidth, iWidth, 4});
  if (d.Position < 0 || d.Weights < 0 || d.Indices < 0 || d.WeightCount <= 0) return nullptr;
  // DeformVertices writes the position at the very start of each target vertex, so any other
  // offset is refused.
  if (memberOffset(target, "Position", Real32Member, 3) != 0) return nullptr;
  d.Normal = memberOffset(source, "Normal", Real32Member, 3);
  d.Tangent = memberOffset(source, "Tangent", Real32Member, 3);
  d.TexCoord = memberOffset(source, "TextureCoordinates0", Real32Member, 2);
  d.OutNormal = memberOffset(target, "Normal", Real32Member, 3);
  d.OutTangent = memberOffset(target, "Tangent", Real32Member, 3);
  d.OutTexCoord = memberOffset(target, "TextureCoordinates0", Real32Member, 2);
  // Only the tangent is required to have a source. A missing source normal becomes (0, 0, 1)
  // before skinning and missing texture coordinates become 0.
  if (d.OutTangent >= 0 && d.Tangent < 0) return nullptr;
  return new MeshDeformer(d);
}
void FreeMeshDeformer(MeshDeformer* deformer) { delete deformer; }

void DeformVertices(const MeshDeformer* d, const float* matrices, int matrixCount, int vertexCount, const void* source,
                    void* target) {
  if (!d || !source || !target) return;
  float identity[16];
  SetIdentity(identity);
  const auto* s = static_cast<const uint8_t*>(source);
  auto* t = static_cast<uint8_t*>(target);
  for (int v = 0; v < vertexCount; ++v, s += d->SourceSize, t += d->TargetSize) {
    float pos[3], nrm[3] = {0, 0, 1}, tan[3] = {1, 0, 0};
    // Copied bytewise, here and below, because packed vertices in a raw buffer need not be aligned
    // for float access.
    std::memcpy(pos, s + d->Position, sizeof pos);
    if (d->Normal >= 0) std::memcpy(nrm, s + d->Normal, sizeof nrm);
    if (d->Tangent >= 0) std::memcpy(tan, s + d->Tangent, sizeof tan);
    float p[3] = {}, n[3] = {}, g[3] = {}, total = 0;
    for (int k = 0; k < d->WeightCount; ++k) {
      float w;
      if (d->WeightsAreBytes) {
        w = float(s[d->Weights + k]) / 255.0f;
      } else {
        std::memcpy(&w, s + d->Weights + 4 * k, 4);
      }
      // Written this way round so that a NaN weight is skipped along with zero and negative ones.
      if (!(w > 0)) continue;
      const int bone = s[d->Indices + k];
      const float* m = matrices && bone < matrixCount ? matrices + size_t(bone) * 16 : identity;
      transformPoint(m, pos, w, p);
      transformVector(m, nrm, w, n);
      transformVector(m, tan, w, g);
      total += w;
    }
    // A vertex without any positive weight keeps its source position and directions instead of
    // collapsing to the origin.
    if (total <= 0) {
      std::memcpy(p, pos, sizeof p);
      std::memcpy(n, nrm, sizeof n);
      std::memcpy(g, tan, sizeof g);
    } else {
      // Makes up for weights that do not add up to 1: with 0.5 and 0.3 the sum is divided by 0.8.
      // Normal and tangent need no such step, as they are normalised below.
      for (int i = 0; i < 3; ++i) p[i] /= total;
    }
    std::memcpy(t, p, sizeof p);
    if (d->OutNormal >= 0) {
      normalize(n);
      std::memcpy(t + d->OutNormal, n, sizeof n);
    }
    if (d->OutTangent >= 0) {
      normalize(g);
      std::memcpy(t + d->OutTangent, g, sizeof g);
    }
    if (d->OutTexCoord >= 0) {
      float uv[2] = {0, 0};
      if (d->TexCoord >= 0) std::memcpy(uv, s + d->TexCoord, sizeof uv);
      std::memcpy(t + d->OutTexCoord, uv, sizeof uv);
    }
  }
}

}  // namespace gr2
