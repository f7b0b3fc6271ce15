// Blended animations: up to five masked animations played together in one of a model's slots,
// read from blend description files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/file.h"
#include "gr2/gr2model.h"

namespace {

// Marks a bone that the file gave no weight of its own. It is compared exactly, so it must stay a
// value that blend files do not use as a weight.
constexpr float kNoWeight = -999.0f;
constexpr int kBlendBones = 255;
constexpr float kShortest = 0.04f;  // controls this short do not decide completion or progress

// One block of the description file: the animation's path, the weight for bones it does not list,
// and per bone a weight or kNoWeight. readBlocks fills it and gr2LoadBlendedAnimation turns it
// into a track mask.
struct Block {
  char animation[256];
  float defaultWeight;
  float weights[kBlendBones];
};

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Reads the description file's blocks; false (logged) for a bad file.
bool readBlocks(int handle, const char* path, Block* blocks, int& count) {
  char line[255];
  count = 0;
  // Non-null while inside a block; it decides whether a line is read as bone data or as a possible
  // anim line.
  Block* open = nullptr;
  bool extra = false;
  while (fileGets(handle, line, sizeof line) > 0) {
    line[std::strcspn(line, "\r\n")] = 0;
    if (open) {
      if (startsWith(line, "end")) {
        open = nullptr;
        continue;
      }
      int bone = 0;
      float weight = 0;
      if (std::sscanf(line, "%d %f", &bone, &weight) != 2) {
        std::fprintf(stderr, "gr2LoadBlendedAnimation: Bad data line in animation (%s: \"%s\")\n", path, line);
        return false;
      }
      if (bone < 0 || bone >= kBlendBones) {
        std::fprintf(stderr, "gr2LoadBlendedAnimation: %s: bone %d is out of range; the line is skipped\n", path, bone);
        continue;
      }
      // A weight equal to the default needs no entry, because the track mask starts out with the
      // default.
      if (weight != open->defaultWeight) open->weights[bone] = weight;
      continue;
    }
    // Outside a block, comments, blank lines and unknown keywords are passed over. Only the prefix
    // counts, so "animation" opens a block as well as "anim" does.
    if (line[0] == '#' || std::strlen(line) < 2 || !startsWith(line, "anim")) continue;
    char file[256] = {};
    float weight = 0;
    // The keyword is skipped without being counted, so two stored values mean success: "anim
    // walk.gr2 0.5" gives the file walk.gr2 and the weight 0.5.
    if (std::sscanf(line, "%*s %255s %f", file, &weight) != 2) {
      std::fprintf(stderr, "gr2LoadBlendedAnimation: Bad anim line in blendfile (%s: \"%s\")\n", path, line);
      return false;
    }
    if (count >= GR2_BLEND_ANIMS) {
      // Only five animations fit; the block is read past so that its lines do not stray.
      if (!extra) std::fprintf(stderr, "gr2LoadBlendedAnimation: %s holds more than 5 animations\n", path);
      extra = true;
      static Block spare;
      open = &spare;
      // Bone lines of a surplus animation land in the spare block, which is not counted and so
      // reaches no track mask.
      open->defaultWeight = weight;
      continue;
    }
    open = &blocks[count++];
    // The extension goes because readUncached appends ".gr2" itself; left in, walk.gr2 would be
    // looked up as walk.gr2.gr2.
    if (char* dot = std::strrchr(file, '.')) *dot = 0;
    const std::string animation = std::string("TPS\\animations\\") + file;
    std::snprintf(open->animation, sizeof open->animation, "%.255s", animation.c_str());
    open->defaultWeight = weight;
    // The caller's blocks are static and still hold the weights of the file read before, so each
    // block is wiped before its bone lines arrive.
    std::fill(std::begin(open->weights), std::end(open->weights), kNoWeight);
  }
  // An unclosed block fails the whole file, even if its lines so far were good.
  if (open) {
    std::fprintf(stderr, "gr2LoadBlendedAnimation: Bad data line in animation (%s ends inside a block)\n", path);
    return false;
  }
  if (count == 0) {
    std::fprintf(stderr, "gr2LoadBlendedAnimation: No animation files specified (%s)\n", path);
    return false;
  }
  return true;
}

// The first active slot playing the blend, or -1 (also for a blend that cannot play).
int slotOf(gr2Model* model, const gr2BlendedAnimation* blend) {
  if (!model || !blend || blend->animationCount == 0 || !blend->animations[0]) return -1;
  // A slot that is easing out is inactive and is not found here, so the setters built on this
  // function leave a stopped blend alone.
  for (int i = 0; i < GR2_MAX_BLENDS; ++i)
    if (model->playingBlends[i] == blend && model->blendSlots[i].active) return i;
  return -1;
}

template <typename F>
void eachControl(gr2BlendSlot& slot, F f) {
  for (gr2Control& c : slot.controls)
    if (c.control) f(c);
}

// Frees the slot's controls before the record is zeroed, since zeroing loses the pointers to them.
// Clearing playingBlends is what makes the slot available to gr2PlayBlendedAnimation again.
void freeSlot(gr2Model* model, int i) {
  eachControl(model->blendSlots[i], [](gr2Control& c) { gr2::FreeControl(c.control); });
  std::memset(static_cast<void*>(&model->blendSlots[i]), 0, sizeof(gr2BlendSlot));
  model->playingBlends[i] = nullptr;
}

float nowSeconds() { return gr2GameSeconds(); }

// Brings a blend that already has a slot back to full play. If it was easing out, the new ease-in
// is shortened to match how far it had faded.
void reEase(gr2Model* model, int i, float x) {
  gr2BlendSlot& slot = model->blendSlots[i];
  if (slot.endTime) {
    const float remaining = float(slot.endTime - gr2GameMilliseconds()) / 1000.0f;
    const float d = remaining >= 0 ? std::min(slot.easeOut, remaining) : 0.0f;
    // With both eases at 1 s and 0.25 s left, three quarters have faded, so x becomes at most (1 -
    // 0.25) * 1 = 0.75. Just after the stop, d equals easeOut and x drops to 0, which leaves the
    // ease-in off below.
    if (slot.easeOut > 0) x = std::min(x, (1 - d / slot.easeOut) * slot.easeIn);
  }
  eachControl(slot, [&](gr2Control& c) {
    if (x >= 0.1f)
      gr2::EaseControlIn(c.control, x, true);
    else
      c.control->EaseInOn = false;
    c.control->EaseOutOn = false;
    // A time that is not reached in practice: it cancels an end planned earlier, which would
    // otherwise still cut the control off.
    c.control->CompleteAt = 3.0e38f;
    // Only a blend with a counted number of loops starts again from its beginning; one without a
    // count keeps its place.
    if (slot.loopCount > 0) gr2::SetControlRawLocalClock(c.control, 0);
  });
  slot.active = 1;
  // Without this, gr2UpdateBlendSlots would still free the slot at the old end time.
  slot.endTime = 0;
}

}  // namespace

// Reads the description into blocks, then loads each animation and builds its track mask. Null
// means a missing or bad file. A blend whose animations all failed to load is still returned, with
// a count of 0, and gr2PlayBlendedAnimation refuses it.
gr2BlendedAnimation* gr2LoadBlendedAnimation(const char* name, int boneCount) {
  if (!name) return nullptr;
  char path[256];
  std::snprintf(path, sizeof path, "gr2Data\\%s", name);
  if (char* dot = std::strchr(path, '.')) *dot = 0;
  // Leaves room for ".txt" and the terminator: a path of 251 characters grows to 255 and just
  // fits, one of 252 is refused.
  if (std::strlen(path) + 4 >= sizeof path) return nullptr;
  std::strcat(path, ".txt");
  const int handle = fileOpen(path);
  if (handle < 0) return nullptr;
  // Static storage shared between calls, so two loads must not run at the same time.
  static Block blocks[GR2_BLEND_ANIMS];
  int count = 0;
  const bool ok = readBlocks(handle, path, blocks, count);
  fileClose(handle);
  if (!ok) return nullptr;
  auto* blend = static_cast<gr2BlendedAnimation*>(std::calloc(1, sizeof(gr2BlendedAnimation)));
  if (!blend) return nullptr;
  std::snprintf(blend->name, sizeof blend->name, "%s", path);
  for (int i = 0; i < count; ++i) {
    gr2Animation* a = gr2LoadAnimation(blocks[i].animation, 1);
    if (!a) continue;  // the entry stays empty
    // The animation record points at its name; the blend's copy lives as long as the record.
    a->name = nullptr;
    a->trackMask = gr2::NewTrackMask(blocks[i].defaultWeight, boneCount);
    // Bones beyond the 255 a block can hold keep the default weight, and entries beyond the
    // model's bone count are ignored.
    for (int b = 0; b < std::min(boneCount, kBlendBones); ++b)
      if (blocks[i].weights[b] != kNoWeight) gr2::SetTrackMaskBoneWeight(a->trackMask, b, blocks[i].weights[b]);
    // The first block of the file is the base loop. It sets the blend's duration and is matched
    // with other slots when play starts. If it fails to load, no later animation takes over that
    // role.
    if (i == 0) a->baseLoop = 1;
    // Entries are packed from the front, so an empty animations[0] means an empty blend, and
    // gr2GetBlendDuration may stop at the first gap.
    blend->animations[blend->animationCount++] = a;  // empty entries are skipped
  }
  return blend;
}

// Frees the masks and records; the animation data itself belongs to the loaded file. The slots are
// not searched, so no slot may still be playing the blend: gr2UpdateBlendSlots reads its
// animations.
void gr2FreeBlendedAnimation(gr2BlendedAnimation* blend) {
  if (!blend) return;
  for (gr2Animation* a : blend->animations)
    if (a) {
      gr2::FreeTrackMask(a->trackMask);
      gr2FreeAnimation(a);
    }
  std::free(blend);
}

float gr2GetBlendDuration(const gr2BlendedAnimation* blend) {
  if (!blend) return 0;
  for (const gr2Animation* a : blend->animations) {
    if (!a) break;
    if (a->baseLoop && a->animation) return a->animation->Duration;
  }
  return 0;
}

// Starts the blend in the first free slot and returns 1, or returns 0 when it cannot play or no
// slot is free. With restart set, a slot that already holds this blend, even one easing out, is
// revived instead.
int gr2PlayBlendedAnimation(gr2Model* model, gr2BlendedAnimation* blend, float easeIn, float easeOut, int restart) {
  if (!model || !model->instance || !blend || blend->animationCount == 0 || !blend->animations[0]) return 0;
  int free = -1;
  for (int i = 0; i < GR2_MAX_BLENDS; ++i) {
    if (restart && model->playingBlends[i] == blend) {
      reEase(model, i, easeIn);
      return 1;
    }
    // The search goes on after a free slot is found, because a later slot may hold the blend that
    // is to be restarted.
    if (free < 0 && !model->playingBlends[i]) free = i;
  }
  if (free < 0) return 0;
  gr2BlendSlot& slot = model->blendSlots[free];
  std::memset(static_cast<void*>(&slot), 0, sizeof slot);
  // The slot must be marked as playing and active before the ease setters at the end, which look
  // it up by exactly these two.
  model->playingBlends[free] = blend;
  slot.active = 1;
  const float now = nowSeconds();
  for (int k = 0; k < blend->animationCount; ++k) {
    gr2Animation* a = blend->animations[k];
    if (!a || !a->animation) continue;
    gr2::Control* kit = gr2::PlayControlledAnimation(now, a->animation, model->instance, a->trackMask);
    if (!kit) continue;
    gr2::SetControlLoopCount(kit, 0);
    // The control keeps its animation's index even when an earlier one failed to start;
    // gr2UpdateBlendSlots pairs the two by k.
    slot.controls[k] = {model, kit, 0.0f, 0.0f, a};
    if (!a->baseLoop) continue;
    // A base loop already playing in another slot keeps its pace: the new one takes its clock.
    bool synced = false;
    for (int j = 0; j < GR2_MAX_BLENDS && !synced; ++j) {
      if (j == free || !model->playingBlends[j]) continue;
      for (const gr2Control& other : model->blendSlots[j].controls)
        if (other.control && other.animation && other.animation->animation == a->animation) {
          // Cached files hand out the same animation data, so two blends with the same base loop
          // match by pointer. Taking over the clock keeps their cycles in step while one fades
          // into the other.
          gr2::SetControlRawLocalClock(kit, gr2::GetControlRawLocalClock(other.control));
          synced = true;
          break;
        }
    }
  }
  gr2BlendSetEaseIn(model, blend, easeIn);
  gr2BlendSetEaseOut(model, blend, easeOut);
  return 1;
}

int gr2StartBlendedAnimation(gr2Model* model, gr2BlendedAnimation* blend, int restart) {
  return gr2PlayBlendedAnimation(model, blend, 1.0f, 1.0f, restart);
}

void gr2BlendSetEaseIn(gr2Model* model, gr2BlendedAnimation* blend, float seconds) {
  const int i = slotOf(model, blend);
  if (i < 0) return;
  gr2BlendSlot& slot = model->blendSlots[i];
  eachControl(slot, [&](gr2Control& c) {
    if (seconds != 0) {
      gr2ControlSetEaseInDuration(&c, seconds);
    } else {
      // An ease of 0 s switches easing off instead of starting one without length, so the control
      // has its full weight at once.
      c.control->EaseInOn = false;
      c.easeIn = 0;
    }
  });
  slot.easeIn = seconds;
}

// Just stores the time, on the slot and its controls; nothing fades until gr2StopBlendedAnimations
// or gr2BlendEndAfterLoops uses it.
void gr2BlendSetEaseOut(gr2Model* model, gr2BlendedAnimation* blend, float seconds) {
  const int i = slotOf(model, blend);
  if (i < 0) return;
  for (gr2Control& c : model->blendSlots[i].controls) c.easeOut = seconds;
  model->blendSlots[i].easeOut = seconds;
}

// Stops the active slots that are not held. A negative time means each slot's own ease-out; a slot
// without an ease-out is freed at once, whatever time is given.
int gr2StopBlendedAnimations(gr2Model* model, float seconds) {
  if (!model) return 1;
  for (int i = 0; i < GR2_MAX_BLENDS; ++i) {
    gr2BlendSlot& slot = model->blendSlots[i];
    if (!model->playingBlends[i] || !slot.active || slot.held) continue;
    if (slot.easeOut > 0) {
      const float d = seconds < 0 ? slot.easeOut : seconds;
      // Stopping at 10000 ms with 0.5 s gives 10500; gr2UpdateBlendSlots frees the slot on the
      // first update after that.
      slot.endTime = gr2GameMilliseconds() + int64_t(d * 1000);
      eachControl(slot, [&](gr2Control& c) { gr2::EaseControlOut(c.control, d); });
      slot.active = 0;
    } else {
      freeSlot(model, i);
    }
  }
  return 1;
}

void gr2HoldBlendedAnimation(gr2Model* model, gr2BlendedAnimation* blend) {
  const int i = slotOf(model, blend);
  if (i >= 0) model->blendSlots[i].held = 1;
}

// Plans the fade so that it ends with the last loop. The loop count must be set beforehand. The
// end is counted from now, not from the control's clock, so the call belongs at the start of play.
void gr2BlendEndAfterLoops(gr2Model* model, gr2BlendedAnimation* blend) {
  const int i = slotOf(model, blend);
  if (i < 0) return;
  gr2BlendSlot& slot = model->blendSlots[i];
  if (slot.loopCount <= 0 || !slot.controls[0].control) return;
  const float end = gr2::GetControlDuration(slot.controls[0].control) * float(slot.loopCount) + nowSeconds();
  eachControl(slot, [&](gr2Control& c) {
    c.control->EaseOutOn = true;
    // Three loops of 2 s begun at 10 s end at 16 s; with an ease-out of 1 s the fade runs from 15
    // s to 16 s.
    c.control->EaseOutStart = end - slot.easeOut;
    c.control->EaseOutEnd = end;
    c.control->EaseOutFrom = 1;
  });
  slot.endTime = int64_t(double(end) * 1000);
}

void gr2BlendSetLoopCount(gr2Model* model, gr2BlendedAnimation* blend, int count) {
  const int i = slotOf(model, blend);
  if (i < 0) return;
  // Kept on the slot too, because reEase and gr2BlendEndAfterLoops read it there.
  model->blendSlots[i].loopCount = count;
  eachControl(model->blendSlots[i], [&](gr2Control& c) { gr2::SetControlLoopCount(c.control, count); });
}

void gr2BlendSetSecondaryLoopCount(gr2Model* model, gr2BlendedAnimation* blend, int count) {
  const int i = slotOf(model, blend);
  if (i < 0) return;
  model->blendSlots[i].loopCount = count;
  // Starts at 1: the first control keeps its own loop count, although the slot records the new
  // one.
  for (int k = 1; k < GR2_BLEND_ANIMS; ++k)
    if (gr2::Control* c = model->blendSlots[i].controls[k].control) gr2::SetControlLoopCount(c, count);
}

void gr2BlendSetSpeed(gr2Model* model, gr2BlendedAnimation* blend, float speed) {
  const int i = slotOf(model, blend);
  if (i >= 0) eachControl(model->blendSlots[i], [&](gr2Control& c) { gr2::SetControlSpeed(c.control, speed); });
}

void gr2BlendSetWeight(gr2Model* model, gr2BlendedAnimation* blend, float weight) {
  const int i = slotOf(model, blend);
  if (i >= 0) eachControl(model->blendSlots[i], [&](gr2Control& c) { gr2::SetControlWeight(c.control, weight); });
}

void gr2BlendSetLastFrame(gr2Model* model, gr2BlendedAnimation* blend) {
  const int i = slotOf(model, blend);
  if (i >= 0)
    eachControl(model->blendSlots[i],
                [](gr2Control& c) { gr2::SetControlRawLocalClock(c.control, gr2::GetControlDuration(c.control)); });
}

// Fades the controls but leaves the slot active and sets no end time, so the slot stays taken,
// unlike after gr2StopBlendedAnimations.
void gr2BlendEaseOut(gr2Model* model, gr2BlendedAnimation* blend, float seconds) {
  const int i = slotOf(model, blend);
  if (i >= 0) eachControl(model->blendSlots[i], [&](gr2Control& c) { gr2::EaseControlOut(c.control, seconds); });
}

// The first control of the slot that lasts longer than the shortest, or null.
static gr2::Control* decidingControl(gr2Model* model, gr2BlendedAnimation* blend) {
  const int i = slotOf(model, blend);
  if (i < 0) return nullptr;
  for (gr2Control& c : model->blendSlots[i].controls)
    if (c.control && gr2::GetControlDuration(c.control) > kShortest) return c.control;
  return nullptr;
}

// Returns 0 for a blend that is not playing or is already easing out after a stop, so a caller
// waiting for 1 must not count on seeing it once the slot is gone.
int gr2IsBlendComplete(gr2Model* model, gr2BlendedAnimation* blend) {
  // A slot whose controls are all very short counts as complete: it has nothing left to show.
  if (slotOf(model, blend) < 0) return 0;
  gr2::Control* c = decidingControl(model, blend);
  return !c || gr2::GetControlDurationLeft(c) < 0 ? 1 : 0;
}

float gr2GetBlendProgress(gr2Model* model, gr2BlendedAnimation* blend) {
  gr2::Control* c = decidingControl(model, blend);
  if (!c) return -1;
  const float d = gr2::GetControlDuration(c);
  // decidingControl returns controls longer than kShortest, so d is not zero here. A clock of 1.5
  // s in a 2 s control gives 0.75.
  return std::clamp(gr2::GetControlRawLocalClock(c), 0.0f, d) / d;
}

void gr2BlendSetProgress(gr2Model* model, gr2BlendedAnimation* blend, float fraction) {
  const int i = slotOf(model, blend);
  if (i < 0) return;
  eachControl(model->blendSlots[i], [&](gr2Control& c) {
    const float d = gr2::GetControlDuration(c.control);
    // Each control is placed by its own length: a fraction of 0.5 puts a 2 s control at 1 s and a
    // 1 s control at 0.5 s.
    if (d > kShortest) gr2::SetControlRawLocalClock(c.control, d * fraction);
  });
}

// Frees the slots whose end time has passed and appends the events of the others to the model's
// list. The list is not cleared here, while gr2CollectAnimationEvents does clear it and so has to
// run first.
void gr2UpdateBlendSlots(gr2Model* model) {
  const int64_t now = gr2GameMilliseconds();
  for (int i = 0; i < GR2_MAX_BLENDS; ++i) {
    const gr2BlendedAnimation* blend = model->playingBlends[i];
    if (!blend) continue;
    gr2BlendSlot& slot = model->blendSlots[i];
    // An end time of 0 means that none is planned.
    if (slot.endTime && slot.endTime < now) {
      freeSlot(model, i);
      continue;
    }
    for (int k = 0; k < GR2_BLEND_ANIMS; ++k) {
      const gr2Animation* a = blend->animations[k];
      if (!a) continue;
      // The first empty entry ends an animation's events; the model's list is shared by its slots,
      // and what no longer fits is dropped.
      for (int e = 0; e < GR2_MAX_EVENTS && a->events[e] && model->eventCount < GR2_MAX_EVENTS; ++e) {
        gr2EventEntry& entry = model->events[model->eventCount++];
        entry.id = a->events[e]->id;
        entry.time = a->events[e]->time;
        std::memcpy(entry.name, a->events[e]->name, GR2_EVENT_NAME);
        entry.control = slot.controls[k].control;
        entry.clock = entry.control ? gr2::GetControlLocalClock(entry.control) : 0.0f;
      }
    }
  }
}
