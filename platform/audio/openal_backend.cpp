// The OpenAL Soft backend: the sound card, or its loopback device for tests.
#include <AL/al.h>
#include <AL/alc.h>
// The loopback device (the tests' way to hear the game) is OpenAL Soft's
// extension; a browser's OpenAL has none.
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#define BAYLINE_AL_LOOPBACK 1
#endif
#if __has_include(<AL/efx.h>)
#include <AL/efx.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio.hpp"
#include "platform/core/log.hpp"
#include "platform/core/shared_library.hpp"

namespace bl {
namespace {

#define BL_AL_FUNCTIONS(X)                                                                                    \
  X(alGenBuffers) X(alBufferData) X(alDeleteBuffers) X(alGenSources) X(alDeleteSources) X(alSourcei)          \
  X(alSourcef) X(alSourcePlay) X(alSourceStop) X(alGetSourcei) X(alListenerf) X(alcOpenDevice) X(alcCloseDevice) \
  X(alcCreateContext) X(alcDestroyContext) X(alcMakeContextCurrent) X(alcIsExtensionPresent) X(alcGetProcAddress)

// OpenAL's functions. In the browser the page links its own OpenAL; on the
// desktop the library is opened with the first sound device, so that a run
// without sound never maps it (nor the sound servers' libraries it pulls in).
struct AlFunctions {
#define BL_AL_MEMBER(f) decltype(&::f) f = nullptr;
  BL_AL_FUNCTIONS(BL_AL_MEMBER)
#undef BL_AL_MEMBER
};

#ifdef __EMSCRIPTEN__
const AlFunctions* openAl() {
  static const AlFunctions linked{
#define BL_AL_LINKED(f) &::f,
      BL_AL_FUNCTIONS(BL_AL_LINKED)
#undef BL_AL_LINKED
  };
  return &linked;
}
#else
// Null when the library, or one of the functions, is missing.
const AlFunctions* openAl() {
  static const AlFunctions* loaded = []() -> const AlFunctions* {
    void* lib = openLibrary({"libopenal.so.1", "libopenal.so"});
    if (!lib) return nullptr;
    static AlFunctions f;
#define BL_AL_LOAD(name) \
  if (!(f.name = reinterpret_cast<decltype(f.name)>(librarySymbol(lib, #name)))) return nullptr;
    BL_AL_FUNCTIONS(BL_AL_LOAD)
#undef BL_AL_LOAD
    return &f;
  }();
  return loaded;
}
#endif
// Calls reach these only after openAl() has given the table.
#define BL_AL_THROUGH(f) BL_CALL_THROUGH(*openAl(), f);
BL_AL_FUNCTIONS(BL_AL_THROUGH)
#undef BL_AL_THROUGH

class OpenAl {
 public:
  int createBuffer(const Pcm& pcm) {
    std::vector<std::int16_t> converted;
    if (pcm.device.empty()) {
      converted.resize(pcm.samples.size());
      for (std::size_t i = 0; i < converted.size(); ++i) converted[i] = deviceSample(pcm.samples[i]);
    }
    const std::vector<std::int16_t>& s16 = pcm.device.empty() ? converted : pcm.device;
    static_assert(sizeof(ALshort) == sizeof(std::int16_t));
    ALuint b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO16, s16.data(), static_cast<ALsizei>(s16.size() * sizeof(ALshort)), pcm.rate);
    buffers_.push_back(b);
    return static_cast<int>(b);
  }
  void deleteBuffer(int buffer) {
    const auto b = static_cast<ALuint>(buffer);
    // OpenAL refuses to delete a buffer a source still holds, even a stopped one.
    for (ALuint s : sources_) {
      ALint held = 0;
      alGetSourcei(s, AL_BUFFER, &held);
      if (static_cast<ALuint>(held) == b) {
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
      }
    }
    alDeleteBuffers(1, &b);
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), b), buffers_.end());
  }
  int createVoice() {
    ALuint s = 0;
    alGenSources(1, &s);
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);  // the game's sounds are not placed in space
    sources_.push_back(s);
    return static_cast<int>(s);
  }
  void play(int voice, int buffer, float volume, bool loop) {
    auto s = static_cast<ALuint>(voice);
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, buffer);
    alSourcef(s, AL_GAIN, volume);
    alSourcei(s, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(s);
  }
  void stop(int voice) { alSourceStop(static_cast<ALuint>(voice)); }
  bool playing(int voice) {
    ALint state = 0;
    alGetSourcei(static_cast<ALuint>(voice), AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }
  void setVolume(int voice, float v) { alSourcef(static_cast<ALuint>(voice), AL_GAIN, v); }
  void setListenerVolume(float v) { alListenerf(AL_GAIN, v); }
  void release() {
    for (ALuint s : sources_) alSourceStop(s);
    if (!sources_.empty()) alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
    if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    sources_.clear();
    buffers_.clear();
  }

 private:
  std::vector<ALuint> sources_, buffers_;
};

template <class Base>
class AlBackend : public Base {
 public:
  AlBackend(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}
  ~AlBackend() override {
    alcMakeContextCurrent(context_);
    al_.release();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }
  int createBuffer(const Pcm& pcm) override { return al_.createBuffer(pcm); }
  void deleteBuffer(int buffer) override { al_.deleteBuffer(buffer); }
  int createVoice() override { return al_.createVoice(); }
  void play(int voice, int buffer, float volume, bool loop) override { al_.play(voice, buffer, volume, loop); }
  void stop(int voice) override { al_.stop(voice); }
  bool playing(int voice) override { return al_.playing(voice); }
  void setVolume(int voice, float v) override { al_.setVolume(voice, v); }
  void setListenerVolume(float v) override { al_.setListenerVolume(v); }

 protected:
  ALCdevice* device_;
  ALCcontext* context_;
  OpenAl al_;
};

#ifdef BAYLINE_AL_LOOPBACK
class Loopback : public AlBackend<LoopbackAudio> {
 public:
  Loopback(ALCdevice* d, ALCcontext* c, LPALCRENDERSAMPLESSOFT renderFn) : AlBackend(d, c), render_(renderFn) {}
  std::vector<float> render(int frames) override {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    render_(device_, out.data(), frames);
    return out;
  }

 private:
  LPALCRENDERSAMPLESSOFT render_;
};
#endif

}  // namespace

namespace {
// Whether the kernel knows any sound card. The ALSA library prints a page of
// errors on stderr when it is asked for a card that does not exist, so OpenAL
// is kept from asking it then.
bool alsaHasCards() {
  std::ifstream in("/proc/asound/cards");
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  return line.find("no soundcards") == std::string::npos;
}

// OpenAL reads its settings from the environment once, at its first call in
// the process, whichever call that is (a loopback device for tests or the
// sound card): so they are set before every way in. A user's own settings win.
void quietOpenAl() {
  if (!alsaHasCards()) setenv("ALSOFT_DRIVERS", "-alsa", 0);
  // Without a device the game plays silently; OpenAL need not say so on every start.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
}
}  // namespace

std::unique_ptr<AudioBackend> openDeviceAudio() {
  if (!openAl()) {
    Log::info("no sound library (libopenal.so.1): sound is off");
    return nullptr;
  }
  quietOpenAl();
  ALCdevice* device = alcOpenDevice(nullptr);
  // No effect sends: the game uses no effects, and each of the mixer's voices
  // keeps room for every send (about 1.4 MB for OpenAL's 256 voices).
#ifdef ALC_MAX_AUXILIARY_SENDS
  const ALCint attrs[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
#else
  const ALCint attrs[] = {0};
#endif
  ALCcontext* context = device ? alcCreateContext(device, attrs) : nullptr;
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
    Log::info("no sound device: sound is off");
    return nullptr;
  }
  return std::make_unique<AlBackend<AudioBackend>>(device, context);
}

std::unique_ptr<LoopbackAudio> LoopbackAudio::open(int rate) {
#ifndef BAYLINE_AL_LOOPBACK
  (void)rate;
  return nullptr;
#else
  if (!openAl()) return nullptr;
  quietOpenAl();
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopback || !render) return nullptr;
  ALCdevice* device = openLoopback(nullptr);
  if (!device) return nullptr;
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, rate, 0};
  ALCcontext* context = alcCreateContext(device, attrs);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_unique<Loopback>(device, context, render);
#endif
}

}  // namespace bl
