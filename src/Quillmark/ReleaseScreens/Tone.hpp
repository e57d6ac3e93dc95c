#pragma once

namespace qm::screens {

/// The colour a screen gives a text or a mark, by meaning; the view kit's palette says what each looks like.
enum class Tone {
    label,     ///< the label colour
    secondary, ///< the secondary label colour: neutral states
    tertiary,  ///< the tertiary label colour
    accent,    ///< the control accent colour
    green,     ///< live and done
    orange,    ///< what needs the user: not uploaded, tracks, warnings
    red,       ///< errors
};

} // namespace qm::screens
