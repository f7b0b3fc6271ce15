// The animated-model layer's per-frame update, attachment, placing and bone queries.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fp/fpdata.h"
#include "gr2/gr2model.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
}

// The placing matrix is made on first use. Until then the pointer is null, which gr2UpdateModel
// passes on to BuildWorldPose as "no offset", so an unplaced model stands at the origin.
float* finalTransformOf(gr2Model* model) {
  if (!model->finalTransform) {
    model->finalTransform = new float[16];
    identity(model->finalTransform);
  }
  return model->finalTransform;
}

// Multiplies a bone's local orientation on the right by a rotation of angle radians about an axis.
void rotateBone(gr2::LocalPose* pose, int bone, const float axis[3], double angle) {
  // Null when the pose has no such bone; the rotation is then skipped.
  gr2::BoneTransform* t = gr2::GetLocalPoseTransform(pose, bone);
  if (!t) return;
  const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  // Dividing by the length lets callers pass an axis of any length except zero.
  const double s = std::sin(angle / 2) / len;
  const float r[4] = {float(axis[0] * s), float(axis[1] * s), float(axis[2] * s), float(std::cos(angle / 2))};
  const float* q = t->Orientation;
  // Quaternion product q * r with w stored last. With r on the right the turn happens in the
  // bone's own axes, before the orientation it already had. The result goes through out because q
  // points into the transform being overwritten.
  const float out[4] = {q[3] * r[0] + q[0] * r[3] + q[1] * r[2] - q[2] * r[1],
                        q[3] * r[1] - q[0] * r[2] + q[1] * r[3] + q[2] * r[0],
                        q[3] * r[2] + q[0] * r[1] - q[1] * r[0] + q[2] * r[3],
                        q[3] * r[3] - q[0] * r[0] - q[1] * r[1] - q[2] * r[2]};
  std::memcpy(t->Orientation, out, sizeof out);
}

// Turns one smoothed angle towards its target at 45 degrees per fireSnapUpTime seconds.
void smooth(double& current, double& target, double dt) {
  if (target == current) return;
  // The wrapped value is written back to the target. A heading of 180 is stored as 270 by
  // gr2SetModelHeading and becomes -90 here. One turn is taken off at most.
  if (target > 180) target -= 360;
  if (target < -180) target += 360;
  const double snap = fpTPSParams.fireSnapUpTime;
  if (!(snap > 0)) {  // no turning time: the angle is there at once
    current = target;
    return;
  }
  double step = dt * 45.0 / snap;
  if (target < current) step = -step;
  // Squares compare the sizes whatever the signs, so a step that would overshoot lands on the
  // target. With dt 0.1 and a snap time of 0.5 the step is 9 degrees: 0 to 30 goes 9, 18, 27, 30.
  if (step * step > (target - current) * (target - current))
    current = target;
  else
    current += step;
}

bool eventCrossed(float prev, float cur, float t, float speed) {
  if (speed >= 0) return prev > cur ? (t > prev || t < cur) : (prev < t && t < cur);
  return cur > prev ? (t < prev || t > cur) : (cur < t && t < prev);
}

// An element that is NaN or infinite is replaced by the identity's element at the same place, so
// callers receive finite numbers.
void copyChecked(const float* m, float out[16]) {
  float id[16];
  identity(id);
  for (int i = 0; i < 16; ++i) out[i] = std::isfinite(m[i]) ? m[i] : id[i];
}

}  // namespace

void gr2SetModelRotation(gr2Model* model, const float matrix[16]) {
  if (!model || !matrix) return;
  float* f = finalTransformOf(model);
  // Just the upper 3x3 is copied. The translation in 12 to 14 stays as gr2SetModelPosition left
  // it, whichever of the two is called first.
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) f[i] = matrix[i];
}

void gr2SetModelPosition(gr2Model* model, const float position[3]) {
  if (!model || !position) return;
  float* f = finalTransformOf(model);
  std::memcpy(f + 12, position, 3 * sizeof(float));
}

// Asking for the transform creates an identity one if there is none, whereas gr2GetModelPosition
// answers zeros without allocating.
void gr2GetModelTransform(gr2Model* model, float out[16]) {
  if (model && out) std::memcpy(out, finalTransformOf(model), 16 * sizeof(float));
}

void gr2GetModelPosition(gr2Model* model, float out[3]) {
  if (!model || !out) return;
  for (int i = 0; i < 3; ++i) out[i] = model->finalTransform ? model->finalTransform[12 + i] : 0.0f;
}

// Sets a target that gr2UpdateModel approaches over time. The axis flag is not smoothed: it
// applies whole at the next update.
void gr2SetModelTwist(gr2Model* model, double degrees, int axisFlag) {
  if (!model) return;
  model->targetAngles[0] = degrees;
  model->firstAngleAxis = axisFlag;
}
void gr2SetModelBend(gr2Model* model, double degrees) {
  if (model) model->targetAngles[1] = degrees;
}
void gr2SetModelHeading(gr2Model* model, double degrees) {
  // The offset makes heading 0 a turn of 90 degrees about Z, which points the model's X axis along
  // +Y.
  if (model) model->targetAngles[2] = 90 + degrees;
}

gr2Model* gr2GetSkeletonOwner(gr2Model* model) {
  return model && model->sharesSkeleton && model->skeletonOwner ? model->skeletonOwner : model;
}

int gr2AttachModel(gr2Model* model, const char* bone, gr2Model* parent, const char* parentBone) {
  if (!model) return 0;
  if (!parent) {
    std::fprintf(stderr, "gr2AttachModel: no parent model for %s\n", model->name ? model->name : "");
    return 0;
  }
  const int own = gr2::FindBoneByName(model->skeleton, bone);
  const int other = gr2::FindBoneByName(parent->skeleton, parentBone);
  // Both bones are checked before anything is stored, so a failed call leaves an earlier
  // attachment in place.
  if (own < 0 || other < 0) {
    std::fprintf(stderr, "gr2AttachModel: Failed to find bone for attach model (%s on %s)\n", bone ? bone : "",
                 parentBone ? parentBone : "");
    return 0;
  }
  model->parent = parent;
  model->ownAttachBone = own;
  model->parentAttachBone = other;
  return 1;
}

void gr2ClearModelAttachment(gr2Model* model) {
  if (!model) return;
  model->parent = nullptr;
  model->ownAttachBone = 0;
  model->parentAttachBone = 0;
}

// The order matters: set the clock, sample the pose, fire events, turn bones in that pose, then
// build the world matrices. An attached model reads its parent's world pose as it stands, so the
// parent has to be updated first or the child trails it by a frame.
void gr2UpdateModel(gr2Model* model, int clearEvents) {
  if (!model || !model->instance) return;
  const float now = gr2GameSeconds();
  const double dt = double(now) - double(model->modelClock);
  if (clearEvents) {
    model->eventCount = 0;
    std::memset(model->events, 0, sizeof model->events);
  }
  gr2UpdateBlendSlots(model);

  gr2::LocalPose* pose = gr2SharedLocalPose();
  // Local clocks are derived from the instance's clock, so it has to be set before sampling and
  // before the event loop.
  gr2::SetModelClock(model->instance, now);
  gr2::SampleModelAnimations(model->instance, 0, model->boneCount, pose);

  // An entry fires when its time lies between the clock stored with it and the control's clock
  // now. Controls that have run out are passed over; endlessly looping ones report a huge time
  // left and so stay in.
  for (int i = 0; i < model->eventCount; ++i) {
    gr2EventEntry& e = model->events[i];
    if (!e.control || gr2::GetControlDurationLeft(e.control) <= 0) continue;
    const float cur = gr2::GetControlLocalClock(e.control);
    if (eventCrossed(e.clock, cur, e.time, gr2::GetControlSpeed(e.control))) gr2FireEvent(model, i);
  }

  // The bone turns below have to follow the sampling, which overwrites each bone it covers.
  for (int a = 0; a < 3; ++a) smooth(model->currentAngles[a], model->targetAngles[a], dt);
  static const float kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0};
  if (model->currentAngles[0] != 0) {
    if (model->firstAngleAxis)
      rotateBone(pose, 14, kY, -model->currentAngles[0] * kPi / 180);
    else
      rotateBone(pose, 14, kX, model->currentAngles[0] * kPi / 180);
  }
  if (model->currentAngles[1] != 0) rotateBone(pose, 41, kX, model->currentAngles[1] * kPi / 180);
  // A non-zero heading replaces the rotation of the placing matrix, including one given to
  // gr2SetModelRotation, and keeps its position.
  if (model->currentAngles[2] != 0) {
    const double h = model->currentAngles[2] * kPi / 180;
    float r[16];
    identity(r);
    r[0] = float(std::cos(h));
    r[1] = float(std::sin(h));
    r[4] = -r[1];
    r[5] = r[0];
    gr2SetModelRotation(model, r);
  }

  if (model->parent && model->parent->worldPose) {
    // The own attach bone's model-space matrix from this pose, inverted, then the parent's bone.
    gr2::WorldPose* rest = gr2::NewWorldPose(model->boneCount);
    gr2::BuildWorldPose(model->skeleton, 0, model->boneCount, pose, nullptr, rest);
    float inv[16], offset[16];
    // With row vectors, own bone * inverse(own bone) * parent bone leaves the parent bone, so the
    // two attach bones coincide. The inverse is taken before the temporary pose is freed because
    // the matrix lies inside it. The model's own placing matrix plays no part here.
    gr2InvertAffine(gr2::GetWorldPose4x4(rest, model->ownAttachBone), inv);
    gr2::FreeWorldPose(rest);
    const float* parentBone = gr2::GetWorldPose4x4(model->parent->worldPose, model->parentAttachBone);
    // Without the parent's bone the world pose keeps its previous matrices.
    if (parentBone) {
      gr2::Multiply4x4(offset, inv, parentBone);
      gr2::BuildWorldPose(model->skeleton, 0, model->boneCount, pose, offset, model->worldPose);
    }
  } else {
    gr2::BuildWorldPose(model->skeleton, 0, model->boneCount, pose, model->finalTransform, model->worldPose);
  }
  // Left until sampling and the event loop have finished reading the controls, since this deletes
  // them.
  gr2::FreeCompletedModelControls(model->instance);
  // The start of the next update's time step.
  model->modelClock = now;
}

void gr2InvertAffine(const float* m, float out[16]) {
  // Identity is the answer for a null or singular matrix. It is written before m is read, so out
  // must not be the same array as m.
  identity(out);
  if (!m) return;
  // General 3x3 inverse of the upper block, then the translation.
  const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // A uniform scale of 1e-7 has a determinant near 1e-21 and counts as singular.
  if (std::fabs(det) < 1e-20f) return;
  const float s = 1.0f / det;
  const float inv[9] = {A * s, -(b * i - c * h) * s, (b * f - c * e) * s,
                        B * s, (a * i - c * g) * s,  -(a * f - c * d) * s,
                        C * s, -(a * h - b * g) * s, (a * e - b * d) * s};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out[r * 4 + k] = inv[r * 3 + k];
  // The translation goes back through the inverted block. A scale of 2 with x = 6 inverts to a
  // scale of 0.5 with x = -3.
  for (int k = 0; k < 3; ++k) out[12 + k] = -(m[12] * inv[k] + m[13] * inv[3 + k] + m[14] * inv[6 + k]);
}

int gr2HasBone(gr2Model* model, const char* name) {
  return model && name && *name && gr2::FindBoneByName(model->skeleton, name) >= 0;
}

int gr2GetBoneMatrix(gr2Model* model, int bone, float out[16]) {
  if (!model) return 0;
  const float* m = gr2::GetWorldPose4x4(model->worldPose, bone);
  if (!m || bone >= model->boneCount) return 0;
  copyChecked(m, out);
  return 1;
}

int gr2GetBonePosition(gr2Model* model, const char* name, float out[16]) {
  if (!model || !name) return 0;
  // The whole matrix is returned, with the position in elements 12 to 14. An unknown name gives
  // bone -1, which gr2GetBoneMatrix refuses.
  return gr2GetBoneMatrix(model, gr2::FindBoneByName(model->skeleton, name), out);
}

int gr2GetBonePositionUnplaced(gr2Model* model, const char* name, float out[16]) {
  if (!model || !name) return 0;
  // The transform that places the model: its parent's when it hangs on one, else its own. The
  // pose already built is carried back through its inverse; nothing is updated, so no event fires
  // and no blend retires for a query.
  const float* placing = model->parent ? model->parent->finalTransform : model->finalTransform;
  if (!placing) return gr2GetBonePosition(model, name, out);
  const int bone = gr2::FindBoneByName(model->skeleton, name);
  const float* m = bone >= 0 && bone < model->boneCount ? gr2::GetWorldPose4x4(model->worldPose, bone) : nullptr;
  if (!m) return 0;
  float inverse[16], unplaced[16];
  gr2InvertAffine(placing, inverse);
  // The placing was the last factor in the world matrix, so its inverse goes on the right. For an
  // attached model this gives the matrix in the parent's unplaced space.
  gr2::Multiply4x4(unplaced, m, inverse);
  copyChecked(unplaced, out);
  return 1;
}

// The pointer leads into the live world pose: the next gr2UpdateModel changes what it shows, and
// non-finite values are not filtered as in gr2GetBoneMatrix.
float* gr2GetBoneTransform(gr2Model* model, int bone) {
  return model && bone >= 0 && bone < model->boneCount ? gr2::GetWorldPose4x4(model->worldPose, bone) : nullptr;
}
float* gr2GetBoneComposite(gr2Model* model, int bone) {
  return model && bone >= 0 && bone < model->boneCount ? gr2::GetWorldPoseComposite4x4(model->worldPose, bone)
                                                       : nullptr;
}
float* gr2GetBoneTransform(gr2Model* model, const char* name) {
  return model && name ? gr2GetBoneTransform(model, gr2::FindBoneByName(model->skeleton, name)) : nullptr;
}
float* gr2GetBoneComposite(gr2Model* model, const char* name) {
  return model && name ? gr2GetBoneComposite(model, gr2::FindBoneByName(model->skeleton, name)) : nullptr;
}

// Returns the first box hit in mesh and binding order, which need not be the nearest one.
int gr2RayHitBones(gr2Model* model, const float origin[3], const float direction[3], int* boneOut, float pointOut[3]) {
  if (!model) return 0;
  // A model that shares a skeleton is tested against its owner's pose; the mesh's boneIndices map
  // each binding to a bone there.
  gr2Model* owner = gr2GetSkeletonOwner(model);
  gr2::WorldPose* pose = owner->worldPose;
  for (int i = 0; i < model->meshCount; ++i) {
    const gr2Mesh& mesh = model->meshes[i];
    if (!mesh.mesh) continue;
    for (int b = 0; b < mesh.mesh->BoneBindings.Count && b < int(mesh.boneIndices.size()); ++b) {
      const float* m = gr2::GetWorldPose4x4(pose, mesh.boneIndices[b]);
      if (!m) continue;
      // An all-zero matrix would put the ray at the box's origin with no direction, and a box
      // around that origin would then count as hit at t = 0.
      bool empty = true;
      for (int k : {0, 2, 4, 6, 8, 10, 12, 14}) empty = empty && m[k] == 0;
      if (empty) continue;
      const gr2::BoneBinding& bb = mesh.mesh->BoneBindings.Items[b];
      float t = 0;
      // A segment test: only hits between the origin and origin + direction count.
      if (!gr2::RayHitsOrientedBox(m, bb.OBBMin, bb.OBBMax, origin, direction, &t) || t < 0 || t > 1) continue;
      if (boneOut) *boneOut = b;
      if (pointOut)
        for (int k = 0; k < 3; ++k) pointOut[k] = origin[k] + direction[k] * t;
      return 1;
    }
  }
  return 0;
}
