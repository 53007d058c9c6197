/*
 * Reads and writes the image's edit-history block and formats its operation lines for display.
 * append_operations_history copies the block out of the image's external metadata map, drops the
 * entry named by the caller's key, adds a tag named by the local time stamp and stores the whole
 * collection back. read_operations_history works on a copy as well: it keeps only entries that
 * parse and whose lines translate, and rewrites each kept tag with its version normalised.
 * format_history_numbers walks each parenthesised group of a line with group_tokens and
 * is_number_char.
 */
#include "helpers/image/operations_history.h"

#include <exception>

#include <QCoreApplication>
#include <QDateTime>

#include <zel/image/history.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_history.h>

#include "core/recipe_file.h"
#include "core/recipe_translation.h"

namespace {

// Version texts of older entries were written with commas and blanks
// ("2, 15, 0").
std::wstring normalised_version(const std::wstring& version) {
    std::wstring out;
    for (const wchar_t c : version) {
        if (c == L',')
            out += L'.';
        else if (c != L' ')
            out += c;
    }
    return out;
}

// A token's number is its longest leading run of these characters, so "12px" gives "12" and "-0.5"
// stays whole.
bool is_number_char(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L'-' || c == L'.';
}

// The tokens of one parenthesised group: each ends at a comma or a blank,
// which is dropped, so "0.5, 12" gives "0.5", "" and "12".
std::vector<std::wstring> group_tokens(const std::wstring& group) {
    // Starts with one empty token so the first character has a token to join; an empty group gives
    // one empty token.
    std::vector<std::wstring> tokens(1);
    for (const wchar_t c : group) {
        if (c == L',' || c == L' ')
            tokens.emplace_back();
        else
            tokens.back() += c;
    }
    return tokens;
}

}  // namespace

const char* operations_history_block_name() {
    return "Operations History";
}

void append_operations_history(zel::image::_internal_image& image, const QStringList& lines,
                               QString& entry_key) {
    if (lines.isEmpty())
        return;
    const QString software = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    // The image's own map is changed only by the final assignment, so a library error while the
    // record is built leaves the stored block as it was.
    auto& blocks = image.get_meta().get_external_map();
    zel::image::_meta_collection history;
    if (const auto found = blocks.find(operations_history_block_name()); found != blocks.end())
        history = found->second;

    // The match ignores case and erases only the first matching tag.
    if (!entry_key.isEmpty()) {
        auto& tags = history.get_tag_map();
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            if (QString::fromStdString(it->first).compare(entry_key, Qt::CaseInsensitive) == 0) {
                tags.erase(it);
                break;
            }
        }
    }
    entry_key = stamp;

    std::vector<std::wstring> operations;
    operations.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines)
        operations.push_back(line.toStdWString());
    const zel::image::_history_operations record(software.toStdWString(), version.toStdWString(),
                                                 stamp.toStdWString(), operations);
    history.set_tag(stamp.toStdString(), zel::image::history_to_meta_tag(record));
    blocks[operations_history_block_name()] = history;
}

zel::image::_meta_collection read_operations_history(const zel::image::_internal_image* image) {
    zel::image::_meta_collection history;
    // A library error while the block is looked up or copied gives an empty collection instead of
    // propagating.
    try {
        if (!image)
            return history;
        const auto& blocks = image->get_meta().get_external_map();
        const auto found = blocks.find(operations_history_block_name());
        if (found == blocks.end())
            return history;
        history = found->second;
    } catch (const std::exception&) {
        return {};
    }

    auto& tags = history.get_tag_map();
    // The iterator advances only past kept entries; erase returns the next one, so removing a
    // failing entry skips none.
    for (auto it = tags.begin(); it != tags.end();) {
        try {
            zel::image::_history_operations record = zel::image::meta_tag_to_history(it->second);
            // The kept tag is rebuilt from this record, so its stored version text comes back
            // normalised.
            record.version = normalised_version(record.version);
            QVector<QString> lines;
            for (const std::wstring& line : record.get_operations())
                lines.push_back(QString::fromStdWString(line));
            _recipe_file recipe(QString::fromStdWString(record.software), lines);
            recipe.set_version(QString::fromStdWString(record.version));
            // The stored lines are copied into the recipe, so translation cannot change them; an
            // exception here removes the entry.
            translate_recipe(recipe);  // only whether it translates counts
            it->second = zel::image::history_to_meta_tag(record);
            ++it;
        } catch (const std::exception&) {
            it = tags.erase(it);
        }
    }
    return history;
}

// Each group runs from a "(" to the first ")" after it, and text between groups is copied
// unchanged. The line is replaced only if a decimal number was met. Example with decimals 3:
// "Brightness(0.5, 12)" has tokens "0.5", "" and "12"; the empty one drops out and 0.5 becomes
// 0.500.
bool format_history_numbers(int decimals, std::wstring& line) {
    std::size_t open = line.find(L'(');
    std::size_t close = open == std::wstring::npos ? std::wstring::npos : line.find(L')', open);
    if (open == std::wstring::npos || close == std::wstring::npos)
        return false;

    std::wstring out = line.substr(0, open + 1);
    bool changed = false;
    for (;;) {
        const std::vector<std::wstring> tokens = group_tokens(line.substr(open + 1, close - open - 1));
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const std::wstring& token = tokens[t];
            std::size_t n = 0;
            while (n < token.size() && is_number_char(token[n]))
                ++n;
            std::wstring number = token.substr(0, n);
            if (number.empty())
                continue;  // words and empty tokens drop out
            // Only numbers with a dot are reformatted; "12" is kept as written.
            if (number.find(L'.') != std::wstring::npos) {
                const double value = QString::fromStdWString(number).toDouble();
                number = QStringLiteral("%1").arg(value, 0, 'f', decimals).toStdWString();
                changed = true;
            }
            out += number + token.substr(n);
            out += (t + 1 < tokens.size()) ? L", " : L")";
        }
        // Without another complete pair, the rest of the line is copied and the loop ends.
        const std::size_t next_open = line.find(L'(', close + 1);
        const std::size_t next_close =
            next_open == std::wstring::npos ? std::wstring::npos : line.find(L')', next_open);
        if (next_open == std::wstring::npos || next_close == std::wstring::npos) {
            out += line.substr(close + 1);
            break;
        }
        out += line.substr(close + 1, next_open - close);
        open = next_open;
        close = next_close;
    }
    if (changed)
        line = out;
    return true;
}
