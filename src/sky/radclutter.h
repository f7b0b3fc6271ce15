// Radial clutter: small billboards (tufts, flowers, stones) kept in a ring around a viewer on the
// ground, spawned ahead of the camera as it moves and recycled behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "ogl/shader.h"

struct piLIGHT;
struct piLIGHTDESC;

// One clutter item of the fixed pool.
struct ATTRIBUTES {
  ATTRIBUTES* next;
  ATTRIBUTES* prev;
  int index;
  int picture;  // 0..15
  float pos[3];
  float attrA;  // -0.1..0.1
  float size;   // 0.1..0.3
  float attrB;  // -0.2..0.2
};

// Where clutter may stand: the ground point under (x, y) and the five picture numbers of its
// surface; false when nothing is under the point or its surface has no clutter.
typedef bool (*RadClutterProbe)(float x, float y, float outPos[3], int outPictures[5]);

class CRadClutter {
 public:
  static constexpr int kItems = 8192;
  static constexpr int kPictures = 16;

  CRadClutter();
  virtual ~CRadClutter();

  // Start-up when "app.radialclutter" is on: program, atlas, rectangles and move flags, then the
  // pool. 0; a missing part switches the setting off.
  int Init();
  // Start-up asks for the clutter without loading it: the first update that would show it
  // (the setting on, the player in a vehicle that shows clutter) runs Init.
  void InitOnFirstUse() { m_initPending = true; }
  bool IsInitPending() const { return m_initPending; }
  void Free();
  // Per frame at the renderer's camera.
  int Update();
  int Draw();
  void RecycleAll();
  void RequestRefill() { m_refill = true; }
  void FormatStats(char* text, size_t size) const;

  // The pieces of the update, for a camera position and a frame-clock time (ms).
  void ApplySettings();
  void UpdateAt(const float camera[3], uint32_t timeMs);
  void Fill(const float camera[3]);
  // Spawns one item at pos from a surface's five picture numbers (1..16; others spawn nothing).
  bool SpawnAt(const float pos[3], const int pictures[5]);
  // Reads the rectangles file; -1 when it cannot be opened, else the count read.
  int ReadRectangles(const char* name);
  // Reads the move flags; a missing file is no error.
  void ReadProperties(const char* name);
  // Sets the pool up directly (start-up without program and atlas: tests and the benchmark).
  bool AllocatePool();

  int GetSpawnCount() const { return m_spawnCount; }
  float GetRadius() const { return m_radius; }
  const float* GetLodParams() const { return m_lod; }
  float GetRecycleDistanceSq() const { return m_recycleSq; }
  int GetActiveCount() const;
  int GetFreeCount() const { return int(m_free.size()); }
  const float* GetRectangle(int picture) const { return m_rects[picture]; }
  int GetMoveFlag(int picture) const { return m_move[picture]; }
  const ATTRIBUTES* GetActive() const { return m_active; }
  const float* GetAmbColor() const { return m_ambColor; }

  // The colour the program gets: the ambient colour plus the sun's and the moon's diffuse colours,
  // each as far as the light shines from above, every component at most 1; alpha 1.
  static void AmbientColour(const float ambient[3], const piLIGHTDESC* sun, const piLIGHTDESC* moon, float out[4]);
  // The view test of the drawing (camera x, y, z, three angles, field of view): the first call
  // only records the view; later calls report (and record) a move over 1 unit, a turn of either
  // of the first two angles over 0.015, or another field of view.
  bool ViewChanged(const float view[7]);
  // The clutter shows for the player's ground vehicles, soldiers and ships only (categories 2, 4, 1).
  static bool ForPlayersVehicle();
  // Whether the player has a vehicle with its physics model in the world (a refill waits for
  // one); tests answer through their own test.
  bool HasVehicle() const;
  void SetVehicleTest(bool (*test)()) { m_vehicleTest = test; }

 private:
  void Recycle(ATTRIBUTES* item);
  void RecycleFar(const float camera[3]);
  void SpawnAhead(const float camera[3]);
  void Probe(float x, float y);
  void SetRadius(float radius);
  void UpdateColour();

  int m_move[kPictures] = {};
  int m_texture = -1;
  int m_visible = 0;
  int m_triangles = 0;
  std::deque<ATTRIBUTES*> m_free;
  std::vector<ATTRIBUTES*> m_lists[kPictures];
  float m_wind = 0;
  float m_time = 0;
  float m_density = 0;
  float m_radius = 0;
  float m_rects[kPictures][4] = {};
  float m_lastSpawn[2] = {0, 0};
  float m_lastMove[2] = {1, 0};
  float m_billboard[16] = {};
  float m_ambColor[4] = {1, 1, 1, 1};
  ATTRIBUTES* m_active = nullptr;
  ATTRIBUTES* m_items = nullptr;
  CQX3Shader m_program;
  int m_spawnCount = 0;
  float m_lod[2] = {0, 10};
  float m_recycleSq = 0;
  bool m_refill = true;
  float m_view[7] = {};
  piLIGHT* m_sun = nullptr;
  piLIGHT* m_moon = nullptr;
  bool (*m_vehicleTest)() = nullptr;
  bool m_viewKnown = false;
  bool m_initPending = false;
  std::vector<float> m_vertices;
};

CRadClutter* trnGetRadClutter();
// The next usable update refills the whole ring.
void radClutterRequestRefill();
// The ground probe the clutter uses (null: no clutter is placed).
void radClutterSetProbe(RadClutterProbe probe);
