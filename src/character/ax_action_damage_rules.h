#pragma once
// What an ability on the character's object tells the motor's damage intake: whether hits are
// ignored right now and whether they may ragdoll the character. The motor asks every component
// of its object that offers these rules, so abilities above this layer need no motor change.
namespace vigil {

class axActionDamageRules {
 public:
  virtual ~axActionDamageRules() = default;
  virtual bool IgnoreDamageOnAction() const = 0;
  virtual bool IgnoreActiveRagdollOnAction() const = 0;
};

}  // namespace vigil
