/*
 * Mirrors the structs that pass by pointer between the worker and the library. The caller zeroes a
 * config, fills in the fields it needs and hands over its address; the library then reads each
 * field at a fixed byte offset. Order, width and padding of the members are therefore the
 * contract, even for model kinds that stay unset. The static_asserts stop the build when a checked
 * offset or size moves, while the pointer types at the end give each looked-up function its
 * signature.
 */
#pragma once

// The part of sherpa-onnx's C interface (version 1.13.8, x86-64) that the
// speech worker uses. The library ships no header; these declarations follow
// its documented interface, and the static_asserts below pin the layout the
// library was built with. Nothing links the library: the worker loads it at
// run time and looks the functions up by name.

#include <cstddef>
#include <cstdint>

extern "C" {

// One pointer and five 4-byte members end at byte 28; the pointer's alignment rounds the size up
// to 32.
struct SherpaOnnxSileroVadModelConfig {
  const char *model;
  float threshold;
  float min_silence_duration;
  float min_speech_duration;
  int32_t window_size;
  float max_speech_duration;
};

// Has the same member layout as the Silero struct, so it also takes 32 bytes. It must stay in
// place even when unset, as it is part of the parent's 88 bytes.
struct SherpaOnnxTenVadModelConfig {
  const char *model;
  float threshold;
  float min_silence_duration;
  float min_speech_duration;
  int32_t window_size;
  float max_speech_duration;
};

struct SherpaOnnxVadModelConfig {
  SherpaOnnxSileroVadModelConfig silero_vad;
  int32_t sample_rate;
  int32_t num_threads;
  const char *provider;
  int32_t debug;
  SherpaOnnxTenVadModelConfig ten_vad;
};

// The library hands this out, and n counts floats, not bytes. The samples have to be copied before
// the segment goes to DestroySegment.
struct SherpaOnnxSpeechSegment {
  int32_t start;
  float *samples;
  int32_t n;
};

struct SherpaOnnxFeatureConfig {
  int32_t sample_rate;
  int32_t feature_dim;
};

struct SherpaOnnxOfflineTransducerModelConfig {
  const char *encoder;
  const char *decoder;
  const char *joiner;
};

// A struct holding one pointer has the size and alignment of that pointer, 8 bytes, so one type
// can serve all these kinds without moving their neighbours.
struct SherpaOnnxOneModelConfig {  // the many kinds that name one file
  const char *model;
};

// Four pointers take 32 bytes and three ints 12, and the 44 are padded to 48. Without the last int
// the size would be 40, and the later members of the model config would slide down by 8.
struct SherpaOnnxOfflineWhisperModelConfig {
  const char *encoder;
  const char *decoder;
  const char *language;
  const char *task;
  int32_t tail_paddings;
  int32_t enable_token_timestamps;
  int32_t enable_segment_timestamps;
};

struct SherpaOnnxOfflineSenseVoiceModelConfig {
  const char *model;
  const char *language;
  int32_t use_itn;
};

struct SherpaOnnxOfflineMoonshineModelConfig {
  const char *preprocessor;
  const char *encoder;
  const char *uncached_decoder;
  const char *cached_decoder;
  const char *merged_decoder;
};

struct SherpaOnnxOfflineTwoFileModelConfig {  // encoder and decoder only
  const char *encoder;
  const char *decoder;
};

struct SherpaOnnxOfflineCanaryModelConfig {
  const char *encoder;
  const char *decoder;
  const char *src_lang;
  const char *tgt_lang;
  int32_t use_pnc;
};

// The mixed widths leave a gap: itn ends at byte 76 and hotwords starts at 80, for 88 bytes in
// all.
struct SherpaOnnxOfflineFunAsrNanoModelConfig {
  const char *encoder_adaptor;
  const char *llm;
  const char *embedding;
  const char *tokenizer;
  const char *system_prompt;
  const char *user_prompt;
  int32_t max_new_tokens;
  float temperature;
  float top_p;
  int32_t seed;
  const char *language;
  int32_t itn;
  const char *hotwords;
};

// The named members end at byte 408, and the 96 reserved bytes bring the size to 504. Naming one
// more pointer before other_kinds means shrinking that array by 8, or lm_config in the recogniser
// config moves away from 512.
struct SherpaOnnxOfflineModelConfig {
  SherpaOnnxOfflineTransducerModelConfig transducer;
  SherpaOnnxOneModelConfig paraformer;
  SherpaOnnxOneModelConfig nemo_ctc;
  SherpaOnnxOfflineWhisperModelConfig whisper;
  SherpaOnnxOneModelConfig tdnn;
  const char *tokens;
  int32_t num_threads;
  int32_t debug;
  const char *provider;
  const char *model_type;
  const char *modeling_unit;
  const char *bpe_vocab;
  const char *telespeech_ctc;
  SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
  SherpaOnnxOfflineMoonshineModelConfig moonshine;
  SherpaOnnxOfflineTwoFileModelConfig fire_red_asr;
  SherpaOnnxOneModelConfig dolphin;
  SherpaOnnxOneModelConfig zipformer_ctc;
  SherpaOnnxOfflineCanaryModelConfig canary;
  SherpaOnnxOneModelConfig wenet_ctc;
  SherpaOnnxOneModelConfig omnilingual;
  SherpaOnnxOneModelConfig medasr;
  SherpaOnnxOfflineFunAsrNanoModelConfig funasr_nano;
  SherpaOnnxOneModelConfig fire_red_asr_ctc;
  // Model kinds this build knows and the worker never uses; left zero.
  alignas(8) unsigned char other_kinds[96];
};

struct SherpaOnnxOfflineLMConfig {
  const char *model;
  float scale;
};

struct SherpaOnnxHomophoneReplacerConfig {
  const char *dict_dir;
  const char *lexicon;
  const char *rule_fsts;
};

// The model config fills bytes 8 to 511, so a change of its size shifts lm_config and all that
// follows. A lone int or float before a pointer is followed by 4 bytes of padding:
// max_active_paths ends at 540 and hotwords_file starts at 544.
struct SherpaOnnxOfflineRecognizerConfig {
  SherpaOnnxFeatureConfig feat_config;
  SherpaOnnxOfflineModelConfig model_config;
  SherpaOnnxOfflineLMConfig lm_config;
  const char *decoding_method;
  int32_t max_active_paths;
  const char *hotwords_file;
  float hotwords_score;
  const char *rule_fsts;
  const char *rule_fars;
  float blank_penalty;
  SherpaOnnxHomophoneReplacerConfig hr;
};

// Declared but never defined: the worker only passes pointers to these between the library's
// functions, and each object ends through its matching Destroy function, not delete.
struct SherpaOnnxVoiceActivityDetector;
struct SherpaOnnxOfflineRecognizer;
struct SherpaOnnxOfflineStream;

}  // extern "C"

// The numbers below count 8-byte pointers, so the pointer width is checked first.
static_assert(sizeof(void *) == 8, "the layout below is the x86-64 one");
static_assert(sizeof(SherpaOnnxSileroVadModelConfig) == 32);
static_assert(offsetof(SherpaOnnxSileroVadModelConfig, max_speech_duration) == 24);
static_assert(offsetof(SherpaOnnxVadModelConfig, sample_rate) == 32);
static_assert(offsetof(SherpaOnnxVadModelConfig, provider) == 40);
static_assert(offsetof(SherpaOnnxVadModelConfig, debug) == 48);
static_assert(offsetof(SherpaOnnxVadModelConfig, ten_vad) == 56);
static_assert(sizeof(SherpaOnnxVadModelConfig) == 88);
static_assert(offsetof(SherpaOnnxSpeechSegment, samples) == 8);
static_assert(offsetof(SherpaOnnxSpeechSegment, n) == 16);
// Whisper starts after the 24-byte transducer and two single pointers, at 40. Its 48 bytes and the
// 8 of tdnn then put tokens at 96.
static_assert(offsetof(SherpaOnnxOfflineModelConfig, whisper) == 40);
static_assert(offsetof(SherpaOnnxOfflineWhisperModelConfig, tail_paddings) == 32);
static_assert(sizeof(SherpaOnnxOfflineWhisperModelConfig) == 48);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, tokens) == 96);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, num_threads) == 104);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, provider) == 112);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, model_type) == 120);
static_assert(offsetof(SherpaOnnxOfflineModelConfig, funasr_nano) == 312);
static_assert(sizeof(SherpaOnnxOfflineModelConfig) == 504);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, model_config) == 8);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, lm_config) == 512);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, decoding_method) == 528);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, max_active_paths) == 536);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hotwords_score) == 552);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, blank_penalty) == 576);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, hr) == 584);
static_assert(sizeof(SherpaOnnxOfflineRecognizerConfig) == 608);

// The functions, as pointer types for the lookup by name.
namespace sherpa {
using CreateVad = const SherpaOnnxVoiceActivityDetector *(*)(const SherpaOnnxVadModelConfig *,
                                                             float bufferSeconds);
using VadAccept = void (*)(const SherpaOnnxVoiceActivityDetector *, const float *, int32_t);
using VadEmpty = int32_t (*)(const SherpaOnnxVoiceActivityDetector *);
using VadFront = const SherpaOnnxSpeechSegment *(*)(const SherpaOnnxVoiceActivityDetector *);
using DestroySegment = void (*)(const SherpaOnnxSpeechSegment *);
using VadPop = void (*)(const SherpaOnnxVoiceActivityDetector *);
using DestroyVad = void (*)(const SherpaOnnxVoiceActivityDetector *);
using CreateRecognizer = const SherpaOnnxOfflineRecognizer *(*)(const SherpaOnnxOfflineRecognizerConfig *);
using CreateStream = const SherpaOnnxOfflineStream *(*)(const SherpaOnnxOfflineRecognizer *);
using AcceptWaveform = void (*)(const SherpaOnnxOfflineStream *, int32_t sampleRate, const float *, int32_t);
using Decode = void (*)(const SherpaOnnxOfflineRecognizer *, const SherpaOnnxOfflineStream *);
using ResultJson = const char *(*)(const SherpaOnnxOfflineStream *);
using DestroyJson = void (*)(const char *);
using DestroyStream = void (*)(const SherpaOnnxOfflineStream *);
using DestroyRecognizer = void (*)(const SherpaOnnxOfflineRecognizer *);
}  // namespace sherpa
