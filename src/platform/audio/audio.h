#pragma once
// Everything of the audio kind.
#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_clip_library.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/wav_loader.h"
