// The caption of an operation as a recipe line: an adjustment's caption must
// replay as the same operation. The caption becomes the only line of a recipe
// of this application's version, which is translated (translate_recipe) and
// converted for the image (_recipe_operations::add_entries) as the recipe
// command would; the steps are compared with the operation's own steps, and
// both are applied to the same state.
#pragma once

#include <QObject>
#include <QString>

class _historic_image;
class _operation_ui;

struct captionRoundTrip {
    bool ok = false;
    QString message;      // what differed, empty when ok
    double maxPixelDiff;  // largest difference of a B, e or f sample
};

// Parameters must agree to what the caption prints: half a unit of the
// fewest decimals a number of the caption shows, relative to values above 1.
// Pixels may differ by `pixelTolerance` (0 for an exact replay). `host`
// answers "getImageB0" for the conversion (may be null). Keys the caption
// adds without the step's own prefix are left out, as the driver leaves
// them out.
captionRoundTrip check_caption_round_trip(const _operation_ui& operation, const _historic_image& state,
                                          QObject* host, double pixelTolerance);
