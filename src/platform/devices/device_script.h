#pragma once
// Device events as script lines, and a script's device lines played through a DeviceRouter.
// A windowed run is recorded as the events its devices read (`pointer`, `key`, `wheel`,
// `finger`, `pad`, `window`), each at the unscaled time before the frame that read it, plus a
// `step` line per frame with the time that frame advanced by (a window steps by the wall
// clock). Played back, the same events go through the same router before the same frames, and
// each frame advances by its recorded step, so the run comes out frame for frame the same.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/device_event.h"
#include "platform/input/input_script.h"

namespace vigil {

class DeviceRouter;
class SimulatedClock;

// The line for an event, without its time; parsing it gives the event back exactly.
std::string DeviceEventLine(const DeviceEvent& event);
// "step DT" with all the digits of DT.
std::string StepLine(double seconds);
// The event a device line stands for; nothing for `step` and the other verbs.
std::optional<DeviceEvent> DeviceEventFromCommand(const ScriptCommand& command);

class DeviceScript {
 public:
  // Takes the device lines out of `script`, which keeps the rest.
  static DeviceScript TakeFrom(InputScript& script);

  bool Empty() const { return commands_.empty(); }
  bool HasSteps() const { return hasSteps_; }
  bool Finished() const { return next_ == commands_.size(); }

  // Before a frame that starts at unscaled time `now`: every line due runs, in file order; a
  // `step` line sets this frame's interval on `clock` and ends the frame's lines.
  void BeforeFrame(DeviceRouter& router, double now, SimulatedClock* clock);

 private:
  std::vector<ScriptCommand> commands_;
  std::size_t next_ = 0;
  bool hasSteps_ = false;
};

}  // namespace vigil
