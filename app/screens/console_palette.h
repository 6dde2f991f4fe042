/*
 * Defines a set of opaque colours as inline constants, so the files that include it share one
 * object per colour instead of each getting a private copy. Translucent tints are made from them
 * where they are used.
 */
#pragma once
// The social ops console's colours, shared by its view and panel files.

#include <QColor>

namespace orbilune::app::screens::console_palette {

inline const QColor cyan{0x39, 0xD0, 0xFF};
inline const QColor pink{0xFF, 0x6C, 0x8C};
inline const QColor green{0x4A, 0xE3, 0xA1};
inline const QColor amber{0xFF, 0xC8, 0x57};
inline const QColor blue{0x4B, 0x7B, 0xFF};
inline const QColor violet{0x8A, 0x68, 0xFF};
inline const QColor slate{0x91, 0xA7, 0xC5};
inline const QColor dim{0x62, 0x77, 0x92};
inline const QColor panel{0x0B, 0x17, 0x28};
inline const QColor card{0x11, 0x21, 0x36};
inline const QColor line{0x21, 0x36, 0x50};
inline const QColor page{0x08, 0x11, 0x1E};
inline const QColor toastRed{0x7A, 0x1F, 0x2B};
inline const QColor toastTeal{0x0F, 0x5A, 0x55};

}  // namespace orbilune::app::screens::console_palette
