#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qm::tonquil
{

struct TuningResult
{
    bool found = false;
    double semitones = 0.0;
};

/** The transposition that moves a sample's key to the nearest C: from the file name, else from its pitch. */
TuningResult detectTuningOffset (const juce::String& filePath, const juce::AudioBuffer<float>& audio, double sampleRate);

/** A note written in the name ("bass_F1", "lead_Cmaj", "808 Fs", "keyG"); names longer than 255 characters
    are searched by their first 255. */
bool detectKeyFromFileName (const juce::String& fileName, double& semitones);

/** The pitch of the first quarter second from the onset, by autocorrelation over 30 Hz to 2 kHz: the
    strongest lag after the correlation's first lobe, refined between its neighbours. */
bool detectPitch (const juce::AudioBuffer<float>& audio, double sampleRate, double& frequency, float& confidence);

/** c 0 .. b 11 with the accidental (-1, 0, +1) added, modulo 12; -1 for a letter other than a..g. */
int noteLetterToPitchClass (juce::juce_wchar letter, int accidental);

double semitonesToNearestC (double semitones);

} // namespace qm::tonquil
