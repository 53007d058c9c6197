/*
 * Keeps an in-memory list of presets loaded from and saved to one XML file, and merges another
 * presets file into it from the command line. readFile checks the raw bytes for size and nesting
 * depth, builds a DOM tree and checks the root element. It then rebuilds each child element as a
 * preset, dropping any that fail the name, kind or checksum test. save streams the list back
 * through a QSaveFile and writes the checksum that readFile later verifies. find matches on
 * operation id and description, while mergePresets also compares the operation name.
 */
#include "core/preset_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "core/bounded_read.h"
#include "core/operation.h"

namespace {

const char* const k_setting = "Settings/Presets";
// The document element of a presets file.
const char* const k_root = "operations";

// The operation type whose untranslated name equals `name` in any letter
// case; the lowest such id (so "Sharpness" is 13), 0 when none.
int operation_id_of(const QString& name) {
    // Empty names are refused up front, and ids whose type name is empty are skipped, so a missing
    // attribute never maps to an id.
    if (name.isEmpty()) return 0;
    // Ids are tried upward from 1, so the first case-insensitive match wins and 0 stays free to
    // mean no match.
    for (int id = 1; id <= 36; ++id) {
        const QString known = operation_type_name(id);
        if (!known.isEmpty() && known.compare(name, Qt::CaseInsensitive) == 0) return id;
    }
    return 0;
}

// Well-formed, and no element nested deeper than the limit. Runs before the
// document is built, so a hostile file never reaches the tree. On a refusal
// `why` says what is wrong and where.
bool acceptable_xml(const QByteArray& bytes, QString& why) {
    QXmlStreamReader reader(bytes);
    // Each start tag raises the count and each end tag lowers it; with the limit at 64, the 65th
    // nested start tag is refused.
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > QPresetManager::k_max_depth) {
                why = QPresetManager::tr("elements nested too deeply (line %1)").arg(reader.lineNumber());
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::EntityReference) {
            // an entity the reader could not resolve itself
            why = QPresetManager::tr("not well-formed XML (line %1)").arg(reader.lineNumber());
            return false;
        }
    }
    // Any error ends the loop because atEnd then returns true, so every error other than an
    // unresolved entity is reported only here.
    if (reader.hasError()) {
        why = QPresetManager::tr("not well-formed XML (line %1)").arg(reader.lineNumber());
        return false;
    }
    return true;
}

}  // namespace

QPresetManager::QPresetManager() = default;
QPresetManager::~QPresetManager() = default;

QString QPresetManager::presetsPath() {
    QString path = QSettings().value(QLatin1String(k_setting)).toString();
    if (path.isEmpty()) {
        const QString documents =
            QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        path = documents + QStringLiteral("/Glinmere/presets/") + QStringLiteral("presets.xml");
    }
    // The folder is created on every call and the result is ignored; a failure shows only when the
    // file itself cannot be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

void QPresetManager::setPresetsPath(const QString& path) {
    QSettings settings;
    settings.setValue(QLatin1String(k_setting), path);
    settings.sync();
}

bool QPresetManager::readFile(const QString& path) {
    error_.clear();
    // Each refusal stores the path in native separators along with the reason, and returns false
    // with presets_ untouched.
    const auto refuse = [&](const QString& why) {
        error_ = tr("Can't read the presets file \"%1\": %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return refuse(tr("the file can't be opened"));
    QByteArray bytes;
    // The reported size is checked before reading; read_bounded then limits the bytes actually
    // read, and a failure with no device error is taken to mean the file is too large.
    if (file.size() > k_max_file_size) return refuse(tr("the file is too large"));
    if (!read_bounded(file, k_max_file_size, bytes))
        return refuse(file.error() == QFileDevice::NoError ? tr("the file is too large")
                                                           : tr("the file can't be read"));
    file.close();
    QString why;
    if (!acceptable_xml(bytes, why)) return refuse(why);

    QDomDocument document;
    if (!document.setContent(bytes)) return refuse(tr("not well-formed XML"));
    // Well-formed XML of another kind (a settings file chosen by mistake) is
    // no empty store: the next save would replace it.
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String(k_root))
        return refuse(tr("not a presets file (its root element is \"%1\", not \"%2\")")
                          .arg(root.tagName(), QLatin1String(k_root)));

    // The list is emptied only once every check on the file has passed, which keeps it intact on
    // any refusal above.
    presets_.clear();
    for (QDomElement element = root.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const QString description = element.attribute(QStringLiteral("description"));
        const QString kind = element.attribute(QStringLiteral("kind"));
        const QString name = element.attribute(QStringLiteral("name"));
        const QString version = element.attribute(QStringLiteral("version"));
        const QString data = element.attribute(QStringLiteral("data"));

        // An element with no kind, or with a name matching no operation type, is skipped without
        // failing the read.
        const int id = operation_id_of(name);
        if (kind.isEmpty() || id == 0) continue;

        _preset_item preset(id);
        preset.set_description(description);
        preset.set_kind(_preset_item::kind_from_text(kind));
        preset.set_version(version);
        // elementsByTagName searches all descendants, so a param nested deeper inside the element
        // is applied too.
        const QDomNodeList params = element.elementsByTagName(QStringLiteral("param"));
        for (int i = 0; i < params.size(); ++i) {
            const QDomElement param = params.at(i).toElement();
            preset.set_parameter(param.attribute(QStringLiteral("name")), param.attribute(QStringLiteral("value")));
        }
        // The checksum is taken after every parameter is set and compared ignoring letter case; a
        // mismatch drops only this preset, and the read still succeeds.
        if (data.compare(preset.checksum(), Qt::CaseInsensitive) == 0) presets_.append(preset);
    }
    return true;
}

bool QPresetManager::load() { return readFile(presetsPath()); }

bool QPresetManager::save(bool userOnly) {
    QSaveFile file(presetsPath());
    if (!file.open(QIODevice::WriteOnly)) return false;

    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QLatin1String(k_root));
    for (const _preset_item& preset : presets_) {
        // With userOnly, presets of other kinds are left out, so they are gone from the file the
        // next time it is read.
        if (userOnly && preset.kind() != _preset_item::KIND_USER) continue;
        writer.writeStartElement(QStringLiteral("operation"));
        writer.writeAttribute(QStringLiteral("description"), preset.description());
        writer.writeAttribute(QStringLiteral("kind"), _preset_item::kind_text(preset.kind()));
        // readFile turns this name back into an operation id, so the preset survives a reload only
        // when the name matches a known operation type.
        writer.writeAttribute(QStringLiteral("name"), preset.name());
        writer.writeAttribute(QStringLiteral("version"), preset.version());
        writer.writeAttribute(QStringLiteral("data"), preset.checksum());
        const zel::_config_params params = preset.parameters();
        for (const auto& entry : params) {  // ascending byte order of the keys
            writer.writeStartElement(QStringLiteral("param"));
            writer.writeAttribute(QStringLiteral("name"), QString::fromStdString(entry.first));
            writer.writeAttribute(QStringLiteral("value"), QString::fromStdWString(entry.second));
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // A writer error cancels the temporary file so commit never runs; commit's own result covers
    // failures while finishing the file.
    if (writer.hasError()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QList<_preset_item> QPresetManager::presetsOf(int operation_id, int kind) const {
    QList<_preset_item> out;
    for (const _preset_item& preset : presets_)
        if (preset.operation_id() == operation_id && preset.kind() == kind) out.append(preset);
    return out;
}

// Only operation id and description identify a preset here: kind and parameters are ignored, and
// the first match in list order is returned.
int QPresetManager::find(const _preset_item& preset) const {
    for (int i = 0; i < presets_.size(); ++i)
        if (presets_.at(i).operation_id() == preset.operation_id() &&
            presets_.at(i).description() == preset.description())
            return i;
    return -1;
}

bool QPresetManager::addPreset(const _preset_item& preset) {
    // A user's preset needs a name to be found again; recent presets have none.
    if (preset.kind() != _preset_item::KIND_RECENT && preset.description().trimmed().isEmpty()) return false;
    if (find(preset) >= 0) return false;
    presets_.append(preset);
    return true;
}

bool QPresetManager::removePreset(const _preset_item& preset) {
    const int at = find(preset);
    if (at < 0) return false;
    presets_.removeAt(at);
    return true;
}

bool QPresetManager::replacePreset(const _preset_item& preset) {
    const int at = find(preset);
    if (at < 0) return false;
    presets_[at] = preset;
    return true;
}

void QPresetManager::mergePresets(const QList<_preset_item>& incoming) {
    for (const _preset_item& preset : incoming) {
        bool present = false;
        // The search covers presets_ as it grows, so when incoming holds two equal presets only
        // the first is appended.
        for (const _preset_item& stored : presets_) {
            // Unlike find, the name is compared too, so presets sharing id and description but
            // differing in name are both kept.
            if (stored.operation_id() == preset.operation_id() && stored.name() == preset.name() &&
                stored.description() == preset.description()) {
                present = true;
                break;
            }
        }
        if (!present) presets_.append(preset);
    }
}

bool is_preset_merge_command(const QStringList& arguments) {
    return arguments.size() >= 3 &&
           arguments.at(1).compare(QLatin1String("-preset_merge"), Qt::CaseInsensitive) == 0;
}

int preset_merge_command(const QStringList& arguments, QString* error) {
    int exit_code = -1;
    if (error) error->clear();
    // Without the flag, error stays cleared, which lets a caller tell a merge that was never asked
    // for from one that failed.
    if (!is_preset_merge_command(arguments)) return exit_code;
    QPresetManager source;
    if (!source.readFile(arguments.at(2))) {
        if (error) *error = source.errorString();
        return exit_code;
    }
    // Only exactly four arguments move the store. The new path is saved to the settings before
    // target exists, so load and save below both use it: a folder named data gives
    // data/Glinmere/presets/presets.xml.
    if (arguments.size() == 4)
        QPresetManager::setPresetsPath(arguments.at(3) + QStringLiteral("/Glinmere/presets/presets.xml"));
    QPresetManager target;
    // A missing store is an empty one; one that exists but cannot be read
    // is left as it is: saving over it would lose what it holds.
    if (!target.load() && QFileInfo::exists(QPresetManager::presetsPath())) {
        if (error) *error = target.errorString();
        return exit_code;
    }
    target.mergePresets(source.presets());
    // save(false) writes every kind, so the store's recent and other non-user presets are kept.
    if (target.save(false))
        exit_code = 0;
    else if (error)
        *error = QPresetManager::tr("Can't write the presets file \"%1\"")
                     .arg(QDir::toNativeSeparators(QPresetManager::presetsPath()));
    return exit_code;
}
