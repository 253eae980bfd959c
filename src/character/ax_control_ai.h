#pragma once
// The add-on's AI control level: accessors for scene events (navigation switch, detection
// settings) and whether the ragdoll has the body.
#include <string>
#include <vector>

#include "character/ax_ai_motor.h"
#include "platform/package/ai_controller.h"
#include "platform/package/ragdoll.h"

namespace vigil {

class axControlAI : public AIControlLevel<axAIMotor> {
 public:
  axControlAI() = default;

  // The ragdoll on the character's own object, found at start-up (may stay empty).
  Handle<Ragdoll> ragdoll;

  void Start() override;

  virtual void SetUseNavMeshAgent(bool enable) { useNavMeshAgent = enable; }
  virtual LayerMask GetDetectionLayerMask() const { return detectionLayer; }
  virtual const std::vector<std::string>& GetDetectionTags() const { return detectionTags; }
  virtual LayerMask GetObstacleLayerMask() const { return obstacleLayer; }
  virtual bool IsRagdolled() const {
    const Ragdoll* r = ragdoll.Get();
    return r && r->isActive;
  }
};

class axControlAICombat : public AICombatLevel<axControlAI> {
 public:
  axControlAICombat() = default;
};

class axControlAIMelee : public AIMeleeLevel<axControlAICombat> {
 public:
  axControlAIMelee() = default;
};

}  // namespace vigil
