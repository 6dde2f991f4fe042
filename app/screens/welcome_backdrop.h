#pragma once
// The sign-in page's animated backdrop. Its motion is slow (the grid crawls
// about 2.6 px/s; the fastest part, the scan line, sweeps 50 to 70 px/s),
// so a frame holds each part's place in whole pixels: a new ambient value
// repaints only where a part moved. Every part is drawn once per size (per
// step for the points' pulse) into a layer of its own, and a picture is
// put together from copies of them with no painting of shapes; the scan
// line, the one part that moves at every tick, is laid over the picture at
// each paint, so its moves leave the picture as it is.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <array>
#include <vector>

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

// The grid's cell, in pixels.
inline constexpr int kGridCell = 42;

struct AmbientFrame {
  QSize size;
  int gridShift = 0;  // 0 to kGridCell - 1: the grid's offset in its cell
  int sway = 0;       // the two streaks' offset, -24 to 24
  int scanY = 0;      // the scan line's top edge
  std::array<QPoint, 2> orbs{};  // the orbs' centres, in steps of kSoftStep
  std::array<int, 6> pulses{};   // the points' pulse, 0 to kPulseSteps
  int bandX = 0;                 // the band of light's left edge, in steps of kSoftStep

  bool operator==(const AmbientFrame&) const = default;
};

// The backdrop of `size` at ambient value v (0 to 1).
AmbientFrame ambientFrame(QSize size, qreal v);
// The scene shape by shape, as the layers put it together (the sign-in
// card draws it small for its blur; tests hold the layers to it).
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
// Calls each(piece) for each piece of region: whole rects at most
// kCopyRows high. A plain copy gives one span per row: pieces this low stay
// below the threaded fills' 96 spans.
inline constexpr int kCopyRows = 90;
template <typename Each>
void forEachCopyPiece(const QRegion& region, Each&& each);
// Copies region of pm (drawn at pmOrigin of the painter's device) in
// pieces low enough that no copy goes to other threads. No clip is set: a
// clip is intersected with the whole paint region, which costs more than
// the copy when that region is many rects.
void copyInStripes(QPainter& p, const QRegion& region, const QPixmap& pm, QPoint pmOrigin = {});
void copyInStripes(QPainter& p, const QRegion& region, const QImage& image, QPoint imageOrigin = {});

// The format of the backdrop's own opaque images.
inline constexpr QImage::Format kOpaqueFormat = QImage::Format_RGB32;

// The backdrop's picture at one frame, kept up to date where it is looked
// at. The parts under the grid (the fill and its glows, the streaks, the
// orbs, the constellation, the band of light) are put together in an
// image of their own from their layers; the grid's faint lines are blended
// over it pixel by pixel, so a shift of the grid (a few times a second,
// across the whole area) redraws only the lines' columns and rows.
class BackdropLayers {
 public:
  // Shows f from now on. Returns where the screen changes: all of it for a
  // new size or a shift of the grid (a region of a few rects costs far
  // less to repaint than the lines' thousand), else where a part moved.
  QRegion show(const AmbientFrame& f);
  const AmbientFrame& frame() const { return frame_; }
  // Brings the picture up to date inside region.
  void bringUpToDate(const QRegion& region);
  // The scene without the scan line (an image of the frame's size), up to
  // date where bringUpToDate reached.
  const QImage& picture() const { return picture_; }
  // The scan line over what p shows, inside region (copies, no clip).
  void paintScanOver(QPainter& p, const QRegion& region) const;

 private:
  struct Layer {
    QRect at;
    const QImage* image;
  };
  void rebuild(QSize size);
  std::vector<Layer> layers() const;
  const QImage& point(int i, int pulse);
  // picture = under, with the grid over it, inside r (inside the area).
  void blendGrid(const QRect& r);
  // The same in whole columns.
  void blendGridColumns(const std::vector<int>& columns);

  AmbientFrame frame_;
  QImage base_;
  QImage under_;          // the parts under the grid
  QRegion underStale_;    // where under_ (and so picture_) lags frame_
  QImage picture_;
  QImage tile_;           // one cell of the grid at shift 0
  // The tile's rows the horizontal line crosses, and its columns the
  // vertical one crosses: elsewhere the tile is clear.
  std::array<bool, kGridCell> lineRow_{};
  std::array<bool, kGridCell> lineColumn_{};
  std::array<QRgb, kGridCell> rowColour_{};  // a row's colour where no vertical line crosses it
  QImage scan_, band_, streakDown_, streakAcross_;
  std::array<QImage, 2> orbs_;
  std::array<QImage, 2> links_;     // the constellation's two polylines
  std::array<QRect, 2> linkRects_;
  std::array<std::array<QImage, kPulseSteps + 1>, 6> points_;  // drawn when first needed
};

// The backdrop filling the page behind everything: paints from its
// picture. What something opaque covers is left out of the repaint and
// brought up to date only once it shows again.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QWidget* parent);
  // covered: where an opaque widget lies over the backdrop now (its coordinates).
  void setValue(qreal v, const QRegion& covered = {});
  qreal value() const { return v_; }
  const AmbientFrame& frame() const { return layers_.frame(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  qreal v_ = 0;
  BackdropLayers layers_;
};

template <typename Each>
void forEachStripe(const QRegion& region, Each&& each) {
  for (const QRect& r : region) {
    for (int top = r.top(); top <= r.bottom(); top += kStripeRows) {
      each(QRect(r.left(), top, r.width(), std::min(kStripeRows, r.bottom() + 1 - top)));
    }
  }
}

template <typename Each>
void forEachCopyPiece(const QRegion& region, Each&& each) {
  for (const QRect& r : region) {
    for (int top = r.top(); top <= r.bottom(); top += kCopyRows) {
      each(QRect(r.left(), top, r.width(), std::min(kCopyRows, r.bottom() + 1 - top)));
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
