#pragma once
// The sign-in page's animated backdrop. Its motion is slow (the grid crawls
// about 2.6 px/s; the fastest part, the scan line, sweeps 50 to 70 px/s),
// so a frame holds each part's place in whole pixels: a new ambient value
// repaints only where a part moved, and the parts whose shape never changes
// (the fill and its glows, the orbs, the scan line, the band of light) are
// drawn once per size and copied from then on.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <array>

#include <QPainter>


namespace orbilune::app::screens::welcome {

inline const QColor kCyan{0x22, 0xD3, 0xEE};
QColor withAlpha(QColor c, qreal a);

// The soft, faint parts (the orbs, the band of light: a few percent of
// alpha over a wide falloff) move in steps of this many pixels.
inline constexpr int kSoftStep = 4;

// One ambient cycle: the value runs from 0 to 1 in this time, then again.
inline constexpr int kAmbientCycleMs = 16000;
// The points' pulse in steps: about one step of their alpha each.
inline constexpr int kPulseSteps = 24;

struct AmbientFrame {
  QSize size;
  int gridShift = 0;  // 0 to 41: the grid's offset in its 42 px cell
  int sway = 0;       // the two streaks' offset, -24 to 24
  int scanY = 0;      // the scan line's top edge
  std::array<QPoint, 2> orbs{};  // the orbs' centres, in steps of kSoftStep
  std::array<int, 6> pulses{};   // the points' pulse, 0 to kPulseSteps
  int bandX = 0;                 // the band of light's left edge, in steps of kSoftStep

  bool operator==(const AmbientFrame&) const = default;
};

// The backdrop of `size` at ambient value v (0 to 1).
AmbientFrame ambientFrame(QSize size, qreal v);
// Where `to` paints differently from `from`: all of it when the sizes differ.
QRegion changedRegion(const AmbientFrame& from, const AmbientFrame& to);
// The scene shape by shape (the sign-in card draws it small for its blur).
void paintScene(QPainter& p, const AmbientFrame& f);

// Calls each(piece) for each piece of region: whole rects at most
// kStripeRows high. The raster engine hands a fill of 96 spans or more (a
// span: one row's run of one shape) to other threads and waits for them,
// which costs far more than the fill; a piece this low keeps a shape
// crossing each row up to four times below that.
inline constexpr int kStripeRows = 20;
template <typename Each>
void forEachStripe(const QRegion& region, Each&& each);
// The same with the painter clipped to each piece.
template <typename Paint>
void paintInStripes(QPainter& p, const QRegion& region, Paint&& paint);
// Copies region of pm (drawn at pmOrigin of the painter's device) in
// pieces low enough that no copy goes to other threads. No clip is set: a
// clip is intersected with the whole paint region, which costs more than
// the copy when that region is many rects.
void copyInStripes(QPainter& p, const QRegion& region, const QPixmap& pm, QPoint pmOrigin = {});
void copyInStripes(QPainter& p, const QRegion& region, const QImage& image, QPoint imageOrigin = {});

// The format of the backdrop's own opaque images.
inline constexpr QImage::Format kOpaqueFormat = QImage::Format_RGB32;

// The same scene from layers drawn once per size.
class BackdropLayers {
 public:
  // The part inside clip (the painter clipped to it already).
  void paint(QPainter& p, const AmbientFrame& f, const QRect& clip);
  // The part inside region, into canvas (an image of the frame's size):
  // where no moving part shows, copied from the still layers.
  void paintInto(QImage& canvas, const AmbientFrame& f, const QRegion& region);
  // Where a part other than the base and the grid can show colour.
  static QRegion layeredRegion(const AmbientFrame& f);

 private:
  void rebuild(QSize size);
  void prepare(const AmbientFrame& f);

  QSize size_;
  QImage base_;
  QImage grid_;  // the base with the grid at gridShift_
  int gridShift_ = -1;
  QPixmap scan_;
  QPixmap band_;
  std::array<QPixmap, 2> orbs_;
};

// The backdrop filling the page behind everything. It keeps the picture it
// shows in a pixmap of its own size and draws only what changed into it; a
// paint copies from it. What something opaque covers is left out of the
// repaint and drawn into the pixmap only once it shows again.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QWidget* parent);
  // covered: where an opaque widget lies over the backdrop now (its coordinates).
  void setValue(qreal v, const QRegion& covered = {});
  qreal value() const { return v_; }
  const AmbientFrame& frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  qreal v_ = 0;
  AmbientFrame frame_;
  BackdropLayers layers_;
  QImage canvas_;
  QRegion stale_;  // where canvas_ does not show frame_ yet
};

template <typename Each>
void forEachStripe(const QRegion& region, Each&& each) {
  for (const QRect& r : region) {
    for (int top = r.top(); top <= r.bottom(); top += kStripeRows) {
      each(QRect(r.left(), top, r.width(), std::min(kStripeRows, r.bottom() + 1 - top)));
    }
  }
}

template <typename Paint>
void paintInStripes(QPainter& p, const QRegion& region, Paint&& paint) {
  forEachStripe(region, [&](const QRect& piece) {
    p.save();
    p.setClipRect(piece);
    paint(p.clipBoundingRect().toAlignedRect());
    p.restore();
  });
}

}  // namespace orbilune::app::screens::welcome
