#pragma once
// Everything of the physics kind in one include. The physics kind runs on Bullet, and Bullet
// stays out of every public header of this folder: these show our own types only, and Bullet
// is included by the folder's .cpp files and its private headers (bullet_conversions.h,
// physics_records.h), never by code outside it.
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/layer_mask.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
