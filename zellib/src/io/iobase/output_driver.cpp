/*
 * Saves an image by picking a writer factory from the "format" parameter or, for "auto", from the
 * file name's extension, and writing through a temporary file. The writer applies its own option
 * subset and writes into the temporary stream. The temporary is committed to the target path only
 * after the stream has been flushed and is still good, so a failed write raises before the target
 * is touched.
 */
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/tmpofile.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>

#include <cwctype>

namespace zel::io {

using zel::utils::mformat;
using zel::utils::translate;
using zel::utils::wstring_to_utf8;

namespace {

// The lower-cased text after the last '.' of the path's last component. A
// point in a folder name never counts.
std::string format_from_file_name(const std::wstring& path) {
    // Example: "out/Photo.JPG" gives "jpg"; "a.b/name" has no point after the last '/' and raises.
    const auto slash = path.rfind(L'/');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const auto point = name.rfind(L'.');
    if (point == std::wstring::npos)
        raise_runtime_error_str(ZEL_HERE, translate("zel_io", "Can't guess output format from filename"));
    std::wstring ext = name.substr(point + 1);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    return wstring_to_utf8(ext);
}

}  // namespace

std::string output_driver_name() { return "output_driver"; }

void output_driver_save(conversion_context context, const image::_generic_image& image,
                        const _config_params& params, _task_controller& controller) {
    const std::wstring& path = params.get("file");
    std::string format = wstring_to_utf8(params.get_or("format", L"auto"));
    // "none" returns before any temporary file is created, so nothing is written.
    if (format == "none") return;
    if (format == "auto") format = format_from_file_name(path);
    // "original" defaults to false and is handed to the factory along with the image's metadata.
    const bool original = params.get_bool_or("original", false);

    std::unique_ptr<_tmpofile> tmp = _tmpofile::create(path);
    {
        // The scope ends the writer object's lifetime before the stream is flushed and checked.
        std::unique_ptr<_output_file_itf> file =
            output_factories().create_output_file(format, image.get_meta_ptr(), original);
        const std::string key = file->format_key();
        std::string line = (mformat("output ({0})") % key).str();
        for (const auto& [name, value] : params)
            line += (mformat(" {0} {1}") % name % wstring_to_utf8(value)).str();
        zel::utils::logger::log(line);
        file->apply_options(params.sub_params(key));
        file->write(image, tmp.get(), context, &controller);
    }
    // A stream that failed anywhere during the write fails the save here,
    // before the target is touched.
    tmp->flush();
    if (!tmp->good()) raise_runtime_error_str(ZEL_HERE, translate("zel_io", "Can't write data"));
    tmp->commit(path);
}

}  // namespace zel::io
