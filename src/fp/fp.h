// Infantry: the first-person soldier.
#pragma once

struct CLIENT_TABLE_CONTACT;  // the client's facility-contact reply record

// Per-frame first-person infantry step; 0 stops the frame's stages, else non-zero.
int fpFPSFrame();
// Fills the first-person weapon and animation data tables.
int fpLoadWeaponData();
// Refills the local trooper's weapons after a resupply by the named player (wide text);
// a second call within 5000 ms of the last accepted one does nothing.
void fpFPSResupply(const wchar_t* supplier);
// Stores the facility-contact reply for the infantry code and opens the object it names.
void fpFPSSetTableContact(const CLIENT_TABLE_CONTACT& reply);

// ---- what the persona asks of the local trooper ----------------------------------------------
// (declared for the persona; the infantry module defines them)
// Kills the local trooper.
void fpFPSKillTrooper();
// The trooper's fatigue rate for a time step (seconds) by stance and movement; 0 for a time that
// is not positive.
void fpFPSGetFatigueRate(float* rate, float seconds);
