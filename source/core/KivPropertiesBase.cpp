#include "core/KivPropertiesBase.h"
#include "core/KivDurableFile.h"
#include "core/KivFileLock.h"
#include "core/KivHomeFolder.h"
#include "core/KivPendingSaves.h"
#include "core/KivXmlReader.h"
#include "core/KivXmlWriter.h"
#include "core/PresetFileReader.h"
#include "core/PresetFolderWalker.h"
#include "core/FileSystemName.h"

// Written by the build from the factory bank file (resources/Bank.cmake).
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

    // Causes the user has been told of, so that a failure repeated on every
    // change (a full disk while the window is resized) is told once.
    std::mutex toldLock;
    std::set<juce::String> told;

    // Moves whatever sits at `file` (a file, a fifo, a link, a folder) to the
    // first free "NAME.invalid", "NAME (2).invalid", ... and never over one
    // kept before; the name it now has, or none. Renaming opens nothing, so a
    // fifo or device cannot block it.
    juce::File keepAside (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();
        const auto stem = file.getFileNameWithoutExtension();
        const auto from = file.getFullPathName();
        for (int number = 1; number <= 1000; ++number)
        {
            const auto name = stem + (number == 1 ? juce::String() : " (" + juce::String (number) + ")") + ".invalid";
            const auto to = FileSystemName::child (folder, name).getFullPathName();
            if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
                return juce::File (to);
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS)
                return {};

            // No no-replace rename on this file system: check, then rename.
            struct stat taken {};
            if (::lstat (to.toRawUTF8(), &taken) == 0)
                continue;
            return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? juce::File (to) : juce::File();
        }
        return {};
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

    void layOver (SettingsValues& values, const KivPendingSaves::Changes& changes)
    {
        for (const auto& [key, value] : changes)
        {
            if (value)
                values[key] = *value;
            else
                values.erase (key);
        }
    }

    // The process's saver merges a change under the file's lock: over the
    // file as it is now, so that what other instances and processes saved
    // stays; a missing or unusable file is replaced by the whole of the
    // settings of the instance that saved last.
    bool mergeSettings (const juce::File& file, const KivPendingSaves::Changes& changes,
                        const KivPendingSaves::Changes& whole, juce::String& notice)
    {
        SettingsValues merged;
        int error = 0;
        const auto found = readSettings (file, merged, &error);
        if (found == Found::failed)
        {
            // Writing now would drop every key another instance saved.
            notice = "The settings could not be saved: \"" + file.getFullPathName() + "\" could not be read ("
                   + juce::String (std::strerror (error)) + ").";
            return false;
        }
        if (found != Found::settings)
        {
            merged.clear();
            for (const auto& [key, value] : whole)
                if (value)
                    merged[key] = *value;
        }
        layOver (merged, changes);

        // The settings file is HOME/.wembrook/KIV-Q5R.xml, as the instance that saved found its home.
        const auto result = writeSettings (file, merged, file.getParentDirectory().getParentDirectory());
        if (result.failed())
            notice = "The settings could not be saved: " + result.getErrorMessage();
        return result.wasOk();
    }

    const KivPendingSaves::Kind settingsKind { "The settings", &mergeSettings };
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
    {
        const auto aside = keepAside (settingsFile);
        readable = aside != juce::File();
        reportProblem (readable ? "The settings file \"" + settingsFile.getFullPathName() + "\" could not be used, so it was "
                                  "kept as \"" + aside.getFullPathName() + "\" and the defaults apply."
                                : "The settings file \"" + settingsFile.getFullPathName() + "\" could not be used and could "
                                  "not be set aside, so the defaults apply and changes made now are not saved.");
    }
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
    // Changes that other instances made and that still wait for the lock count as saved.
    if (readable)
        layOver (stored, KivPendingSaves::readWithPending (settingsFile, [] {}));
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
    // A change that cannot be written now stays with the process's saver.
    saveSettings();
    userSettings->setNeedsToBeSaved (false); // JUCE's destructor would save again, its own way
}

juce::Result KivPropertiesBase::saveSettings()
{
    if (! userSettings->needsToBeSaved())
        return juce::Result::ok();

    const auto file = fileOnDisk;
    if (file == juce::File())
        return juce::Result::fail ("The settings are kept in memory only.");

    // Every instance holds the settings as it read them. Another instance may
    // have saved since, so only what changed here goes to the process's
    // saver, which merges it over the file as it is then. From here on the
    // change is the saver's: it outlives this instance.
    KivPendingSaves::Changes changes, whole;
    {
        const juce::ScopedLock lock (userSettings->getLock());
        auto& mine = userSettings->getAllProperties();
        const auto saved = toSettingsValues (savedValues);
        const auto current = toSettingsValues (mine);
        for (const auto& [key, value] : current)
        {
            whole[key] = value;
            if (const auto was = saved.find (key); was == saved.end() || was->second != value)
                changes[key] = value;
        }
        for (const auto& [key, value] : saved)
            if (current.count (key) == 0)
                changes[key] = std::nullopt;
        savedValues = mine;
        userSettings->setNeedsToBeSaved (false);
    }

    KivDurableFile::createFolder (file.getParentDirectory()); // the lock file's home
    juce::String notice;
    const auto outcome = KivPendingSaves::save (file, settingsKind, changes, whole, notice);
    if (outcome == KivPendingSaves::Outcome::written)
    {
        refreshFromFile(); // takes in what others saved meanwhile
        return juce::Result::ok();
    }

    // Not on disk yet: the next save tries the kept change again.
    userSettings->setNeedsToBeSaved (true);
    if (outcome == KivPendingSaves::Outcome::waiting)
        return juce::Result::fail ("The settings are not saved yet: another program holds \""
                                   + KivFileLock::lockFileFor (file).getFullPathName() + "\".");
    reportProblem (notice);
    return juce::Result::fail (notice);
}

bool KivPropertiesBase::isWaitingForLock() const
{
    return fileOnDisk != juce::File() && KivPendingSaves::isWaiting (fileOnDisk);
}

void KivPropertiesBase::refreshFromFile()
{
    const auto file = fileOnDisk;
    if (file == juce::File())
        return;

    SettingsValues onDisk;
    auto found = Found::nothing;
    const auto pending = KivPendingSaves::readWithPending (file, [&] { found = readSettings (file, onDisk); });
    if (found != Found::settings)
        return;
    layOver (onDisk, pending);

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
    {
        const juce::ScopedLock lock (problemLock);
        if (! problems.isEmpty())
        {
            const auto first = problems[0];
            problems.remove (0);
            return first;
        }
    }
    // The process's saver tells of changes of any instance, also of closed ones.
    return KivPendingSaves::takeNotice();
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
