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

// ---- used by the vehicle manager ----
struct vehVehicle;
// Binoculars granted while online (always offline).
void fpFPSSetBinocularsGranted(int granted);
// Applies a remote soldier's received state word to its third-person model; 1, or 0 without one.
int fpFPSApplyRemoteState(vehVehicle* vehicle);
