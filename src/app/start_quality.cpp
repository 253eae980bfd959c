#include "app/start_quality.h"

#include <algorithm>
#include <sstream>

#include "platform/core/log.h"
#include "platform/render/render_backend.h"
#include "platform/storage/stored_settings.h"

namespace vigil::app {

int StartQuality(int option, StoredSettings* settings, RenderBackend* windowBackend, int width, int height,
                 double budgetMs) {
  if (option >= 0) return option;
  if (!settings || settings->HasKey("Quality")) return -1;
  if (settings->HasKey(kKeyProbedQuality)) return std::clamp(settings->GetInt(kKeyProbedQuality), 0, 2);
  if (!windowBackend) return -1;
  const QualityProbeResult probe = ProbeQuality(*windowBackend, width, height, budgetMs);
  settings->SetInt(kKeyProbedQuality, probe.quality);
  std::ostringstream line;
  line.precision(3);
  line << "Quality probe: " << probe.quality << " holds 60 fps (median ms at 2, 1, 0:";
  for (int q = 2; q >= 0; --q) {
    const double ms = probe.medianMs[static_cast<std::size_t>(q)];
    if (ms < 0.0) line << " -";
    else line << ' ' << ms;
  }
  line << ')';
  Log::Message(line.str());
  return probe.quality;
}

}  // namespace vigil::app
