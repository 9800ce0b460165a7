#include "core/KivPropertiesBase.h"
#include "core/KivDurableFile.h"
#include "core/KivFileLock.h"
#include "core/KivHomeFolder.h"
#include "core/KivXmlReader.h"
#include "core/KivXmlWriter.h"
#include "core/PresetFileReader.h"
#include "core/PresetFolderWalker.h"
#include "core/FileSystemName.h"

#include "KivBankData.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace
{
    const juce::String unsetPresetsDirectory { "enter presets directory path here!" };
    const juce::String invalidPresetsDirectory { "enter presets directory path here (needs write permissions)!" };

    // Hosts create instances on several threads at once. On a first start each
    // would parse and write the whole factory bank at the same time (JUCE's XML
    // reader shares one string pool lock, so that is many times slower); the
    // first one installs it, the others wait and then find its folders.
    std::mutex factoryBankLock;

    // A save reads the file, merges this instance's changes and writes it
    // back. Instances save on whatever thread creates, edits or deletes them;
    // two saves at once would each write over what the other merged.
    std::mutex settingsFileLock;

    // Causes the user has been told of, so that a failure repeated on every
    // change (a full disk while the window is resized) is told once.
    std::mutex toldLock;
    std::set<juce::String> told;

    // Moves whatever sits at `file` (a file, a fifo, a link, a folder) to the
    // first free "NAME.invalid", "NAME (2).invalid", ... and never over one
    // kept before. Renaming opens nothing, so a fifo or device cannot block it.
    bool keepAside (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();
        const auto stem = file.getFileNameWithoutExtension();
        const auto from = file.getFullPathName();
        for (int number = 1; number <= 1000; ++number)
        {
            const auto name = stem + (number == 1 ? juce::String() : " (" + juce::String (number) + ")") + ".invalid";
            const auto to = FileSystemName::child (folder, name).getFullPathName();
            if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
                return true;
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS)
                return false;

            // No no-replace rename on this file system: check, then rename.
            struct stat taken {};
            if (::lstat (to.toRawUTF8(), &taken) == 0)
                continue;
            return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0;
        }
        return false;
    }

    bool isAbsoluteOrHome (const juce::String& path)
    {
        return path.startsWithChar ('/') || path.startsWithChar ('~');
    }

    juce::String withTrailingSlash (const juce::String& path)
    {
        return path.endsWithChar ('/') ? path : path + "/";
    }

    // The settings as read and merged: keys compared ignoring case, as the
    // properties file compares them, so that finding one is not a walk
    // through all of them (JUCE's StringPairArray::set is).
    struct SettingsKeyOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const { return a.compareIgnoreCase (b) < 0; }
    };
    using SettingsValues = std::map<juce::String, juce::String, SettingsKeyOrder>;

    // As the file's bytes are bounded: the plug-in keeps a dozen values, and
    // a file with more than this was not written by it.
    constexpr size_t maxSettingsValues = 1024;

    SettingsValues toSettingsValues (const juce::StringPairArray& pairs)
    {
        SettingsValues values;
        for (int i = 0; i < pairs.size(); ++i)
            values[pairs.getAllKeys()[i]] = pairs.getAllValues()[i];
        return values;
    }

    juce::StringPairArray toSettingsPairs (const SettingsValues& values)
    {
        juce::StringPairArray pairs (true);
        pairs.addMap (std::map<juce::String, juce::String> (values.begin(), values.end()));
        return pairs;
    }

    // JUCE's own save moves a partly written file over the settings when the
    // disk is full; every save of ours goes through the durable write instead,
    // in the same XML JUCE writes and reads. A settings file kept as a link to
    // the user's own file in their home is written through the link. Nothing
    // is written that the reader would refuse.
    juce::Result writeSettings (const juce::File& file, const SettingsValues& values, const juce::File& home)
    {
        if (values.size() > maxSettingsValues)
            return juce::Result::fail ("there are " + juce::String ((int) values.size()) + " values, more than the "
                                       + juce::String ((int) maxSettingsValues) + " the file can be read back with.");

        juce::XmlElement document ("PROPERTIES");
        for (const auto& [key, value] : values)
        {
            auto* e = document.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            // A value is outside input too (read back from the file).
            if (auto child = KivXmlReader::parse (value))
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", value);
        }

        if (const auto folder = KivDurableFile::createFolder (file.getParentDirectory()); folder.failed())
            return folder;

        return KivXmlWriter::writeFile (KivDurableFile::throughOwnLink (file, home), document, {});
    }

    enum class Found
    {
        nothing,  // no entry at the path
        settings, // a settings document, read into `values`
        unusable, // something the readers cannot take
        failed    // could not be read just now (no descriptors left, an I/O error): nothing is known
    };

    // The settings file is outside input, read as the preset files are: only
    // a regular file within the size limit, opened without blocking (a fifo
    // there would hold the host's scan for good, a link to /dev/zero would eat
    // its memory), and its text by KivXmlReader alone. A file that starts like
    // JUCE's binary settings format is refused: we only ever write XML. Text
    // cut short or no settings document at all would be read as nothing and
    // then overwritten with the defaults, so it is unusable too. An empty file
    // holds nothing to keep. A read that failed says nothing of the file,
    // which may be perfectly good.
    Found readSettings (const juce::File& file, SettingsValues& values, int* error = nullptr)
    {
        juce::MemoryBlock bytes;
        switch (PresetFileReader::readFile (file, bytes, PresetFileReader::maxBytes, error))
        {
            case PresetFileReader::Outcome::absent: return Found::nothing;
            case PresetFileReader::Outcome::unusable: return Found::unusable;
            case PresetFileReader::Outcome::failed: return Found::failed;
            case PresetFileReader::Outcome::read: break;
        }

        const auto* text = static_cast<const char*> (bytes.getData());
        const auto startsAs = [&] (const char* magic) { return bytes.getSize() >= 4 && std::memcmp (text, magic, 4) == 0; };
        if (startsAs ("PROP") || startsAs ("CPRP"))
            return Found::unusable;
        if (bytes.isEmpty())
            return Found::settings;

        const auto document = KivXmlReader::parse (text, bytes.getSize());
        if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
            return Found::unusable;

        if ((size_t) document->getNumChildElements() > maxSettingsValues)
            return Found::unusable;

        // As JUCE's own reader takes them (a key met again keeps its first
        // spelling and takes the later value).
        const KivXmlWriter::Format oneLine { false, nullptr, 60 };
        for (auto* e : document->getChildWithTagNameIterator ("VALUE"))
            if (const auto name = e->getStringAttribute ("name"); name.isNotEmpty())
            {
                const auto child = e->getFirstChildElement() != nullptr ? KivXmlWriter::write (*e->getFirstChildElement(), oneLine)
                                                                        : std::string();
                values[name] = e->getFirstChildElement() != nullptr ? juce::String::fromUTF8 (child.data(), (int) child.size())
                                                                    : e->getStringAttribute ("val");
            }
        return Found::settings;
    }
}

juce::PropertiesFile::Options KivPropertiesBase::makeOptions (const juce::File& home)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = "xml";
    // An absolute folder: JUCE would take the home from HOME as it is.
    o.folderName = home == juce::File() ? juce::String() : home.getFullPathName() + "/.wembrook";
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.ignoreCaseOfKeyNames = true;
    o.millisecondsBeforeSaving = -1; // saved by saveSettings() after each change, never by JUCE's own writer
    o.commonToAllUsers = false;
    o.processLock = nullptr;
    return o;
}

KivPropertiesBase::KivPropertiesBase()
    : factoryBank (KivBankData::factory_KIVQ5R_kivq5rAll),
      factoryBankSize (KivBankData::factory_KIVQ5R_kivq5rAllSize),
      home (KivHomeFolder::find()),
      options (makeOptions (home))
{
    SettingsValues stored;
    // What cannot be used is set aside, each under a name of its own, and the
    // defaults apply. A file that could not be read just now stays as it is,
    // and so do these settings: in memory only, never written over it.
    const auto settingsFile = home == juce::File() ? juce::File() : options.getDefaultFile();
    bool readable = settingsFile != juce::File();
    int error = 0;
    if (! readable)
        reportProblem ("No home folder was found (HOME is not an existing folder and the password database names "
                       "none), so the settings and presets are not stored: the defaults apply and nothing is written.");
    else if (const auto found = readSettings (settingsFile, stored, &error); found == Found::unusable)
        readable = keepAside (settingsFile);
    else if (found == Found::failed)
    {
        readable = false;
        reportProblem ("The settings file \"" + settingsFile.getFullPathName() + "\" could not be read ("
                       + juce::String (std::strerror (error)) + "), so it was left as it is and the defaults apply "
                       "until the next start; changes made now are not saved.");
    }

    // A damaged file that cannot be set aside (no free name left, a folder
    // without write access) is not written over: these settings then live in
    // memory only. The file was read once, above; JUCE's properties file gets
    // no file to read again, and holds the values only.
    fileOnDisk = readable ? settingsFile : juce::File();
    userSettings = std::make_unique<juce::PropertiesFile> (juce::File(), options);
    userSettings->getAllProperties() = toSettingsPairs (stored);
    savedValues = userSettings->getAllProperties();

    auto* settings = getUserSettings();
    const auto special = settings->getValue (specialPresetsDirectoryKey, unsetPresetsDirectory);
    if (! isAbsoluteOrHome (special))
    {
        settings->setValue (specialPresetsDirectoryKey, invalidPresetsDirectory);
        saveSettings();
    }

    const std::lock_guard<std::mutex> installing (factoryBankLock);
    const auto presetPath = getDefaultPresetDirectory();
    const juce::File presetFolder (presetPath);
    installFactoryPresets = presetPath.isEmpty()
                         || ! presetFolder.isDirectory()
                         || PresetFolderWalker::findFolders (presetFolder).isEmpty();

    createFactoryPresets();
}

KivPropertiesBase::~KivPropertiesBase()
{
    // No later try comes: a change waits longer here for a holder to let go.
    save (KivFileLock::finalTimeoutMs);
    userSettings->setNeedsToBeSaved (false); // JUCE's destructor would save again, its own way
}

juce::Result KivPropertiesBase::saveSettings()
{
    // Once a save has found the lock busy, later changes join the one kept
    // for the retry without holding the message thread again.
    return save (waitingForLock.load() ? 0 : KivFileLock::defaultTimeoutMs);
}

void KivPropertiesBase::retryPendingSave()
{
    if (! waitingForLock.load())
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastRetryMs < (juce::uint32) retryIntervalMs)
        return;
    lastRetryMs = now;
    save (0);
}

juce::Result KivPropertiesBase::save (int lockWaitMs)
{
    if (! userSettings->needsToBeSaved())
    {
        waitingForLock = false;
        return juce::Result::ok();
    }

    // Every instance holds the settings as it read them. Another instance may
    // have saved since, so only what changed here goes over the file as it is
    // now; a missing or unusable file is replaced by what this one holds.
    const auto file = fileOnDisk;
    if (file == juce::File())
        return juce::Result::fail ("The settings are kept in memory only.");

    // Other processes (another host, a host that runs plug-ins apart) merge
    // into the same file: one at a time, within this process and across them.
    const std::lock_guard<std::mutex> saving (settingsFileLock);
    KivDurableFile::createFolder (file.getParentDirectory()); // the lock file's home
    const auto lockFile = KivFileLock::lockFileFor (file);
    const KivFileLock acrossProcesses (lockFile, lockWaitMs);
    if (acrossProcesses.isBusy())
    {
        // Its holder is writing (a slow disk): merging now would undo that
        // write. The change stays here, unsaved, until the lock is free.
        waitingForLock = true;
        const auto message = "The settings are not saved yet: another program holds \"" + lockFile.getFullPathName()
                           + "\". They are saved as soon as it lets go.";
        reportProblem (message);
        return juce::Result::fail (message);
    }
    waitingForLock = false;
    auto& mine = userSettings->getAllProperties();
    SettingsValues merged;
    int error = 0;
    const auto found = readSettings (file, merged, &error);
    if (found == Found::failed)
    {
        // Writing now would drop every key another instance saved; the next save tries again.
        const auto message = "The settings could not be saved: \"" + file.getFullPathName() + "\" could not be read ("
                            + juce::String (std::strerror (error)) + ").";
        reportProblem (message);
        return juce::Result::fail (message);
    }
    if (found != Found::settings)
        merged = toSettingsValues (mine);
    else
    {
        const auto saved = toSettingsValues (savedValues);
        const auto current = toSettingsValues (mine);
        for (const auto& [key, value] : current)
            if (const auto was = saved.find (key); was == saved.end() || was->second != value)
                merged[key] = value;
        for (const auto& [key, value] : saved)
            if (current.count (key) == 0)
                merged.erase (key);
    }

    auto result = writeSettings (file, merged, home);
    if (result.failed())
        reportProblem ("The settings could not be saved: " + result.getErrorMessage());
    else
    {
        const juce::ScopedLock lock (userSettings->getLock());
        mine = toSettingsPairs (merged);
        savedValues = mine;
        userSettings->setNeedsToBeSaved (false);
    }
    return result;
}

void KivPropertiesBase::refreshFromFile()
{
    const auto file = fileOnDisk;
    if (file == juce::File())
        return;

    SettingsValues onDisk;
    {
        const std::lock_guard<std::mutex> saving (settingsFileLock);
        if (readSettings (file, onDisk) != Found::settings)
            return;
    }

    const juce::ScopedLock lock (userSettings->getLock());
    auto& minePairs = userSettings->getAllProperties();
    auto mine = toSettingsValues (minePairs);
    auto saved = toSettingsValues (savedValues);
    const auto unchangedHere = [&] (const juce::String& key)
    {
        const auto here = mine.find (key);
        const auto was = saved.find (key);
        return here != mine.end() ? was != saved.end() && was->second == here->second : was == saved.end();
    };
    std::vector<juce::String> taken, dropped;
    for (const auto& [key, value] : onDisk)
        if (unchangedHere (key))
            taken.push_back (key);
    for (const auto& [key, value] : saved)
        if (onDisk.count (key) == 0 && unchangedHere (key))
            dropped.push_back (key);
    for (const auto& key : taken)
        mine[key] = saved[key] = onDisk[key];
    for (const auto& key : dropped)
    {
        mine.erase (key);
        saved.erase (key);
    }
    minePairs = toSettingsPairs (mine);
    savedValues = toSettingsPairs (saved);
}

juce::String KivPropertiesBase::getDefaultPresetDirectory()
{
    // A folder beside the module wins, so a portable install carries its presets.
    const auto besideModule = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getParentDirectory()
                                  .getChildFile (applicationName)
                                  .getChildFile ("presets");
    if (besideModule.exists())
        return withTrailingSlash (besideModule.getFullPathName());

    // "~" is the home as found here, never JUCE's reading of HOME.
    const auto special = getUserSettings()->getValue (specialPresetsDirectoryKey);
    if (const auto expanded = KivHomeFolder::expandTilde (special, home); isAbsoluteOrHome (special) && juce::File::isAbsolutePath (expanded))
    {
        const juce::File folder (expanded);
        if (folder.exists() && folder.hasWriteAccess())
            return withTrailingSlash (folder.getFullPathName());
    }

    // Without a home there is no preset folder: nothing is written anywhere.
    if (home == juce::File())
        return {};

    const auto fallback = options.getDefaultFile().getParentDirectory()
                              .getChildFile (applicationName)
                              .getChildFile ("presets");
    KivDurableFile::createFolder (fallback);
    return withTrailingSlash (fallback.getFullPathName());
}

void KivPropertiesBase::createFactoryPresets()
{
    if (! installFactoryPresets || factoryBank == nullptr || factoryBankSize <= 0)
        return;

    KivXmlReader::Limits limits;
    limits.maxBytes = (size_t) factoryBankSize;
    auto bank = KivXmlReader::parse (factoryBank, (size_t) factoryBankSize, limits);
    if (bank == nullptr || ! bank->getTagName().equalsIgnoreCase ("programs"))
        return;

    const auto presetPath = getDefaultPresetDirectory();
    if (! juce::File::isAbsolutePath (presetPath))
        return;
    const juce::File presetFolder (presetPath);

    for (auto* preset : bank->getChildIterator())
    {
        const auto target = presetFolder.getChildFile (preset->getStringAttribute ("path", "Not Saved"));
        // Paths are relative to the preset folder; nothing may land outside it.
        if (! target.isAChildOf (presetFolder))
            continue;

        target.getParentDirectory().createDirectory();
        if (! target.exists())
            KivXmlWriter::writeFile (target, *preset, {}, false);
    }
}

void KivPropertiesBase::reportProblem (const juce::String& message)
{
    {
        const std::lock_guard<std::mutex> telling (toldLock);
        if (! told.insert (message).second)
            return;
    }
    const juce::ScopedLock lock (problemLock);
    problems.add (message);
}

juce::String KivPropertiesBase::takeProblem()
{
    const juce::ScopedLock lock (problemLock);
    if (problems.isEmpty())
        return {};
    const auto first = problems[0];
    problems.remove (0);
    return first;
}

void KivPropertiesBase::setProperty (juce::String key, juce::String value)
{
    auto* settings = getUserSettings();
    settings->setValue (key, value);
    saveSettings();
}

juce::String KivPropertiesBase::getProperty (juce::String key, juce::String defaultValue)
{
    return getUserSettings()->getValue (key, defaultValue);
}

juce::String KivPropertiesBase::addPresetSubFolder (juce::String path)
{
    return withTrailingSlash (path) + "presets/";
}

juce::File KivPropertiesBase::getUniqueFilename (juce::File file)
{
    if (! file.exists())
        return file;

    const auto folder = file.getParentDirectory();
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    for (int number = 0; number < 1000; ++number)
    {
        auto candidate = FileSystemName::child (folder, stem + "_" + juce::String (number).paddedLeft ('0', 3) + extension);
        if (! candidate.exists())
            return candidate;
    }

    // All numbered names are taken: a free sibling beats overwriting a preset.
    return file.getNonexistentSibling();
}

void KivPropertiesBase::setScale (float scale)
{
    auto* settings = getUserSettings();
    settings->setValue (scaleKey, juce::jlimit (0.1f, 6.0f, scale));
    saveSettings();
}
