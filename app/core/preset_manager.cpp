#include "core/preset_manager.h"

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

// The operation type whose untranslated name equals `name` in any letter
// case; the lowest such id (so "Sharpness" is 13), 0 when none.
int operation_id_of(const QString& name) {
    if (name.isEmpty()) return 0;
    for (int id = 1; id <= 36; ++id) {
        const QString known = operation_type_name(id);
        if (!known.isEmpty() && known.compare(name, Qt::CaseInsensitive) == 0) return id;
    }
    return 0;
}

// Well-formed, and no element nested deeper than the limit. Runs before the
// document is built, so a hostile file never reaches the tree.
bool acceptable_xml(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > QPresetManager::k_max_depth) return false;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::EntityReference) {
            return false;  // an entity the reader could not resolve itself
        }
    }
    return !reader.hasError();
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

void QPresetManager::setPresetsPath(const QString& path) {
    QSettings settings;
    settings.setValue(QLatin1String(k_setting), path);
    settings.sync();
}

bool QPresetManager::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes;
    if (file.size() > k_max_file_size || !read_bounded(file, k_max_file_size, bytes)) return false;
    file.close();
    if (!acceptable_xml(bytes)) return false;

    QDomDocument document;
    if (!document.setContent(bytes)) return false;

    presets_.clear();
    const QDomElement root = document.documentElement();
    for (QDomElement element = root.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const QString description = element.attribute(QStringLiteral("description"));
        const QString kind = element.attribute(QStringLiteral("kind"));
        const QString name = element.attribute(QStringLiteral("name"));
        const QString version = element.attribute(QStringLiteral("version"));
        const QString data = element.attribute(QStringLiteral("data"));

        const int id = operation_id_of(name);
        if (kind.isEmpty() || id == 0) continue;

        _preset_item preset(id);
        preset.set_description(description);
        preset.set_kind(_preset_item::kind_from_text(kind));
        preset.set_version(version);
        const QDomNodeList params = element.elementsByTagName(QStringLiteral("param"));
        for (int i = 0; i < params.size(); ++i) {
            const QDomElement param = params.at(i).toElement();
            preset.set_parameter(param.attribute(QStringLiteral("name")), param.attribute(QStringLiteral("value")));
        }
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
    writer.writeStartElement(QStringLiteral("operations"));
    for (const _preset_item& preset : presets_) {
        if (userOnly && preset.kind() != _preset_item::KIND_USER) continue;
        writer.writeStartElement(QStringLiteral("operation"));
        writer.writeAttribute(QStringLiteral("description"), preset.description());
        writer.writeAttribute(QStringLiteral("kind"), _preset_item::kind_text(preset.kind()));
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
        for (const _preset_item& stored : presets_) {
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

int preset_merge_command(const QStringList& arguments) {
    int exit_code = -1;
    if (!is_preset_merge_command(arguments)) return exit_code;
    QPresetManager source;
    if (!source.readFile(arguments.at(2))) return exit_code;
    if (arguments.size() == 4)
        QPresetManager::setPresetsPath(arguments.at(3) + QStringLiteral("/Glinmere/presets/presets.xml"));
    QPresetManager target;
    target.load();  // a missing store is an empty one
    target.mergePresets(source.presets());
    if (target.save(false)) exit_code = 0;
    return exit_code;
}
