#include "KivPropertiesBase.h"
#include "KivDurableFile.h"
#include "PresetFileReader.h"
#include "PresetFolderWalker.h"
#include "FileSystemName.h"

#include "KivBankData.h"

#include <cstring>
#include <mutex>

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

    // JUCE's own save moves a partly written file over the settings when the
    // disk is full; every save of ours goes through the durable write instead,
    // in the same XML JUCE writes and reads.
    juce::Result writeSettings (const juce::File& file, const juce::StringPairArray& values)
    {
        juce::XmlElement document ("PROPERTIES");
        for (int i = 0; i < values.size(); ++i)
        {
            auto* e = document.createNewChildElement ("VALUE");
            e->setAttribute ("name", values.getAllKeys()[i]);
            // A value is outside input too (read back from the file): parsed only when safe.
            const auto* raw = values.getAllValues()[i].toRawUTF8();
            if (auto child = PresetFileReader::isSafeDocumentText (raw, std::strlen (raw)) ? juce::parseXML (values.getAllValues()[i]) : nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", values.getAllValues()[i]);
        }

        if (const auto folder = file.getParentDirectory().createDirectory(); folder.failed())
            return folder;

        return KivDurableFile::writeText (file, document.toString(), nullptr);
    }

    enum class Found
    {
        nothing,  // no entry at the path
        settings, // a settings document, read into `values`
        unusable  // something the readers cannot take
    };

    // The settings file is outside input, read as the preset files are: only
    // a regular file within the size limit, opened without blocking (a fifo
    // there would hold the host's scan for good, a link to /dev/zero would eat
    // its memory). JUCE's XML reader runs past the end of a file that is not
    // valid UTF-8 and recurses once per nesting level; a file that starts like
    // JUCE's binary settings format is read as that whatever it holds, and its
    // unchecked strings send the reader past their end when the settings are
    // saved; we only ever write XML. Text cut short or no settings document at
    // all would be read as nothing and then overwritten with the defaults, so
    // it is unusable too. An empty file holds nothing to keep.
    Found readSettings (const juce::File& file, juce::StringPairArray& values)
    {
        struct stat present {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &present) != 0)
            return Found::nothing;

        juce::MemoryBlock bytes;
        if (! PresetFileReader::readBytes (file, bytes))
            return Found::unusable;

        const auto* text = static_cast<const char*> (bytes.getData());
        const auto startsAs = [&] (const char* magic) { return bytes.getSize() >= 4 && std::memcmp (text, magic, 4) == 0; };
        if (startsAs ("PROP") || startsAs ("CPRP") || ! PresetFileReader::isSafeDocumentText (text, bytes.getSize()))
            return Found::unusable;
        if (bytes.isEmpty())
            return Found::settings;

        const auto document = juce::parseXML (juce::String::fromUTF8 (text, (int) bytes.getSize()));
        if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
            return Found::unusable;

        // As JUCE's own reader takes them.
        for (auto* e : document->getChildWithTagNameIterator ("VALUE"))
            if (const auto name = e->getStringAttribute ("name"); name.isNotEmpty())
                values.set (name, e->getFirstChildElement() != nullptr
                                      ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                      : e->getStringAttribute ("val"));
        return Found::settings;
    }
}

juce::PropertiesFile::Options KivPropertiesBase::makeOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = "xml";
    o.folderName = ".wembrook";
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
      options (makeOptions())
{
    // What cannot be used is set aside, each under a name of its own, and
    // the defaults apply.
    const auto settingsFile = options.getDefaultFile();
    bool readable = true;
    juce::StringPairArray ignored;
    if (readSettings (settingsFile, ignored) == Found::unusable)
        readable = keepAside (settingsFile);

    // A damaged file that cannot be set aside (no free name left, a folder
    // without write access) is neither read, as JUCE's reader runs past such
    // text, nor written over: these settings then live in memory only.
    userSettings = readable ? std::make_unique<juce::PropertiesFile> (options)
                            : std::make_unique<juce::PropertiesFile> (juce::File(), options);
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
    saveSettings();
    userSettings->setNeedsToBeSaved (false); // JUCE's destructor would save again, its own way
}

juce::Result KivPropertiesBase::saveSettings()
{
    if (! userSettings->needsToBeSaved())
        return juce::Result::ok();

    // Every instance holds the settings as it read them. Another instance may
    // have saved since, so only what changed here goes over the file as it is
    // now; a missing or unusable file is replaced by what this one holds.
    const std::lock_guard<std::mutex> saving (settingsFileLock);
    const auto file = userSettings->getFile();
    auto& mine = userSettings->getAllProperties();
    juce::StringPairArray merged (true);
    if (readSettings (file, merged) != Found::settings)
        merged = mine;
    else
    {
        for (int i = 0; i < mine.size(); ++i)
        {
            const auto& key = mine.getAllKeys()[i];
            const auto& value = mine.getAllValues()[i];
            if (! savedValues.containsKey (key) || savedValues[key] != value)
                merged.set (key, value);
        }
        for (const auto& key : savedValues.getAllKeys())
            if (! mine.containsKey (key))
                merged.remove (juce::StringRef (key));
    }

    auto result = writeSettings (file, merged);
    if (result.wasOk())
    {
        const juce::ScopedLock lock (userSettings->getLock());
        mine = merged;
        savedValues = merged;
        userSettings->setNeedsToBeSaved (false);
    }
    return result;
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

    const auto special = getUserSettings()->getValue (specialPresetsDirectoryKey);
    if (isAbsoluteOrHome (special))
    {
        const juce::File folder (special);
        if (folder.exists() && folder.hasWriteAccess())
            return withTrailingSlash (folder.getFullPathName());
    }

    const auto fallback = options.getDefaultFile().getParentDirectory()
                              .getChildFile (applicationName)
                              .getChildFile ("presets");
    fallback.createDirectory();
    return withTrailingSlash (fallback.getFullPathName());
}

void KivPropertiesBase::createFactoryPresets()
{
    if (! installFactoryPresets || factoryBank == nullptr || factoryBankSize <= 0)
        return;

    auto bank = juce::parseXML (juce::String::fromUTF8 (factoryBank, factoryBankSize));
    if (bank == nullptr || ! bank->getTagName().equalsIgnoreCase ("programs"))
        return;

    const juce::File presetFolder (getDefaultPresetDirectory());

    for (auto* preset : bank->getChildIterator())
    {
        const auto target = presetFolder.getChildFile (preset->getStringAttribute ("path", "Not Saved"));
        // Paths are relative to the preset folder; nothing may land outside it.
        if (! target.isAChildOf (presetFolder))
            continue;

        target.getParentDirectory().createDirectory();
        if (! target.exists())
            KivDurableFile::writeText (target, preset->toString(), "\r\n", KivDurableFile::Sync::leaveToSystem);
    }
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
