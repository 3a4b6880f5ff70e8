#include "SamplePool.h"

#include "FileNameCategories.h"

#include <filesystem>
#include <set>
#include <vector>

namespace qm::tonquil
{

namespace
{
constexpr int cymbalRideCategory = 5;
constexpr int fxCategory = 7;
constexpr int instrumentCategory = 11;
constexpr int instrumentBassCategory = 12;
constexpr int snareCategory = 0;
constexpr int kickCategory = 1;

/** True when the calling thread runs a thread-pool job that has been asked to stop (closing a project
    must not wait for a long scan). */
bool scanShouldStop()
{
    if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob())
        return job->shouldExit();

    return false;
}

std::filesystem::path toFileSystemPath (const juce::String& path)
{
#if JUCE_WINDOWS
    return std::filesystem::path (path.toWideCharPointer());
#else
    return std::filesystem::path (path.toStdString());
#endif
}

bool isExistingFolder (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory();
}

/** The folder's path with every link resolved, so that each real folder is walked once. */
std::filesystem::path realFolderPath (const juce::File& folder)
{
    std::error_code error;
    auto path = toFileSystemPath (folder.getFullPathName());
    auto canonical = std::filesystem::canonical (path, error);
    return error ? path : canonical;
}

/** Collects the audio files under root. Folder links are followed, but every real folder is walked only
    once: a link back to a parent folder would otherwise make the walk endless. Linked folders wait until
    every plain folder has been walked, so a file reached both ways is listed under its plain path whatever
    order the file system lists the entries in. False when asked to stop. */
bool collectAudioFiles (const juce::File& root, juce::StringArray& found)
{
    std::set<std::filesystem::path> visitedFolders { realFolderPath (root) };
    std::vector<juce::File> pendingFolders { root };
    std::vector<juce::File> linkedFolders;

    while (! pendingFolders.empty() || ! linkedFolders.empty())
    {
        juce::File folder;

        if (! pendingFolders.empty())
        {
            folder = pendingFolders.back();
            pendingFolders.pop_back();
        }
        else
        {
            folder = linkedFolders.back();
            linkedFolders.pop_back();

            if (! visitedFolders.insert (realFolderPath (folder)).second)
                continue;
        }

        // Hidden files and folders are included: no ignoreHiddenFiles flag.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            if (scanShouldStop())
                return false;

            const auto& file = entry.getFile();

            if (entry.isDirectory())
            {
                if (file.isSymbolicLink())
                    linkedFolders.push_back (file);
                else if (visitedFolders.insert (realFolderPath (file)).second)
                    pendingFolders.push_back (file);
            }
            else if (isAudioFileName (file.getFullPathName()))
            {
                found.add (file.getFullPathName());
            }
        }
    }

    return true;
}
} // namespace

SamplePool::SamplePool()
{
    formatManager.registerBasicFormats();
}

void SamplePool::setContents (const juce::String& newFolder, juce::StringArray&& newFiles, juce::Array<double>&& newDurations)
{
    folder = newFolder;
    files = std::move (newFiles);
    durations = std::move (newDurations);
    matches.clear();
    currentIndex = -1;
}

void SamplePool::setFolder (const juce::String& newFolder)
{
    folder = newFolder;
    matches.clear();
    currentIndex = -1;
    scanSampleFolder (folder, formatManager, files, durations, nullptr, nullptr);
}

void SamplePool::filterForCategory (int category, bool useWholeFolder, bool isFourthSlot)
{
    const auto previous = juce::isPositiveAndBelow (currentIndex, matches.size()) ? matches[currentIndex] : juce::String();
    const auto noLengthLimit = category == instrumentCategory || category == instrumentBassCategory;
    const auto maxSeconds = (isFourthSlot || category == cymbalRideCategory || category == fxCategory) ? 10.0 : 5.0;
    // Tonal-looking names are what the tonal categories are made of, so the exclusion does not apply there.
    const auto excludeTonal = ! isTonalCategory (category);

    matches.clear();

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& path = files.getReference (i);
        const auto name = fileNameFromPath (path);

        if (looksLikeLoop (name))
            continue;

        if (excludeTonal && looksTonal (name))
            continue;

        if (! noLengthLimit && (i < durations.size() ? durations.getUnchecked (i) : 0.0) > maxSeconds)
            continue;

        if (isFourthSlot)
        {
            int drum = -1;

            if (findBestDrumCategory (name, drum) && (drum == kickCategory || drum == snareCategory))
                continue;
        }

        if (useWholeFolder || matchesCategory (name, category))
            matches.add (path);
    }

    currentIndex = previous.isEmpty() ? -1 : matches.indexOf (previous);
}

int SamplePool::selectFile (const juce::String& file)
{
    currentIndex = matches.indexOf (file);
    return currentIndex;
}

int SamplePool::pickRandom (juce::Random& random, bool avoidRepeat)
{
    const auto count = matches.size();

    if (count == 0)
        return currentIndex = -1;

    if (count == 1)
        return currentIndex = 0;

    auto result = random.nextInt (count);

    if (avoidRepeat && result == currentIndex)
        result = (result + 1 + random.nextInt (count - 1)) % count;

    return currentIndex = result;
}

SamplePool::StatusSource SamplePool::getStatusSource() const
{
    return { folder, matches.size(), currentIndex };
}

juce::String SamplePool::StatusSource::getStatusText() const
{
    if (! isExistingFolder (folder))
        return "NO FILE";

    if (numMatches <= 0)
        return "NO MATCH";

    const auto current = juce::isPositiveAndBelow (currentIndex, numMatches) ? currentIndex + 1 : 0;
    return juce::String (current) + "/" + juce::String (numMatches);
}

juce::String SamplePool::getStatusText() const
{
    return getStatusSource().getStatusText();
}

void scanSampleFolder (const juce::String& folder,
                       juce::AudioFormatManager& formatManager,
                       juce::StringArray& files,
                       juce::Array<double>& durations,
                       std::atomic<int>* filesDone,
                       std::atomic<int>* filesTotal)
{
    files.clear();
    durations.clear();

    if (filesDone != nullptr)
        filesDone->store (0);

    if (filesTotal != nullptr)
        filesTotal->store (0);

    if (! isExistingFolder (folder))
        return;

    juce::StringArray found;

    if (! collectAudioFiles (juce::File (folder), found))
        return;

    // Case-sensitive order of code points: juce::String compares characters, not bytes.
    found.sort (false);

    if (filesTotal != nullptr)
        filesTotal->store (found.size());

    files.ensureStorageAllocated (found.size());
    durations.ensureStorageAllocated (found.size());

    for (const auto& path : found)
    {
        if (scanShouldStop())
            return;

        // Loops and tonal-looking names never need a length, so their files are not opened.
        const auto name = fileNameFromPath (path);
        const auto measure = ! looksLikeLoop (name) && ! looksTonal (name);

        files.add (path);
        durations.add (measure ? getAudioFileDuration (formatManager, path) : 0.0);

        if (filesDone != nullptr)
            filesDone->fetch_add (1);
    }
}

bool isAudioFileName (const juce::String& path)
{
    const auto lastSeparator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar (juce::File::getSeparatorChar()));
    const auto dot = path.lastIndexOfChar ('.');

    if (dot < 0 || dot < lastSeparator)
        return false;

    const auto extension = path.substring (dot).toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac";
}

double getAudioFileDuration (juce::AudioFormatManager& formatManager, const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return 0.0;

    // Only regular files are opened: opening a named pipe that carries an audio extension would block.
    std::error_code error;

    if (! std::filesystem::is_regular_file (toFileSystemPath (path), error))
        return 0.0;

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (juce::File (path)));

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
        return 0.0;

    return (double) reader->lengthInSamples / reader->sampleRate;
}

} // namespace qm::tonquil
