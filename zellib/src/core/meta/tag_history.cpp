/*
 * Stores an edit history in a meta tag as the text that the history's own write produces, and
 * rebuilds it through the history's read. The size holds the number of operations. The reader
 * demands the history type and a size of at least 1, both when built and again before read,
 * raising a translated tag error otherwise. The free functions wrap a temporary writer or reader.
 */
#include <zel/image/meta_tag_history.h>

#include <climits>
#include <sstream>

#include "core/meta/tag_text.h"

namespace zel::image {

namespace {

const char kHistoryType[] = "meta::type::history";
const char kNotHistory[] = "Meta tag is not history operations";
const char kHistoryBadSize[] = "Incorrect size of history operations metatag";

}  // namespace

_meta_tag_write_history::~_meta_tag_write_history() = default;
_meta_tag_read_history::~_meta_tag_read_history() = default;

_meta_tag_write_history_impl::_meta_tag_write_history_impl(_meta_tag& tag) : tag_(&tag) {
    tag_->set_type(kHistoryType);
    tag_->get_size() = 0;
    tag_->get_data().clear();
}

void _meta_tag_write_history_impl::write(const _history_operations& value) {
    std::ostringstream text;
    value.write(text);
    const std::size_t count = value.get_operations().size();
    tag_->set_type(kHistoryType);
    tag_->get_data() = std::move(text).str();
    // The count is capped at INT_MAX, so the narrowing to int cannot wrap. An empty history gives
    // size 0, which the reader refuses, so it cannot be read back.
    tag_->get_size() = count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

_meta_tag_read_history_impl::_meta_tag_read_history_impl(const _meta_tag& tag) : tag_(&tag) {
    check();
}

void _meta_tag_read_history_impl::check() const {
    if (tag_->get_type() != kHistoryType) tag_text::raise_tag_error(kNotHistory);
    if (tag_->get_size() <= 0) tag_text::raise_tag_error(kHistoryBadSize);
}

_history_operations _meta_tag_read_history_impl::read() const {
    check();
    std::istringstream text(tag_->get_data());
    _history_operations history;
    history.read(text);
    return history;
}

_meta_tag history_to_meta_tag(const _history_operations& value) {
    _meta_tag tag;
    _meta_tag_write_history_impl(tag).write(value);
    return tag;
}

_history_operations meta_tag_to_history(const _meta_tag& tag) {
    return _meta_tag_read_history_impl(tag).read();
}

}  // namespace zel::image
