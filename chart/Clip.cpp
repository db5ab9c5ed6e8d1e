#include "chart/Clip.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace chart {

namespace {

struct Edges {
    double left, top, right, bottom;
};

bool isFinitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QPointF pullIn(const QPointF& p)
{
    return QPointF(std::clamp(p.x(), -Clip::kFar, Clip::kFar), std::clamp(p.y(), -Clip::kFar, Clip::kFar));
}

QPointF clampTo(const Edges& e, const QPointF& p)
{
    return QPointF(std::clamp(p.x(), e.left, e.right), std::clamp(p.y(), e.top, e.bottom));
}

bool within(const Edges& e, const QPointF& p)
{
    return p.x() >= e.left && p.x() <= e.right && p.y() >= e.top && p.y() <= e.bottom;
}

bool strictlyInside(const Edges& e, const QPointF& p)
{
    return p.x() > e.left && p.x() < e.right && p.y() > e.top && p.y() < e.bottom;
}

// The point of a-b at coordinate `c` on the x axis (onX) or the y axis, the
// ends lying on different sides of it. Worked out from the end nearer to
// it: a far-off other end then costs no precision where the line meets the
// window.
QPointF crossingAt(const QPointF& a, const QPointF& b, bool onX, double c)
{
    const double ac = onX ? a.x() : a.y(), bc = onX ? b.x() : b.y();
    const double ao = onX ? a.y() : a.x(), bo = onX ? b.y() : b.x();
    double other;
    if (std::fabs(c - ac) <= std::fabs(bc - c))
        other = ao + (c - ac) / (bc - ac) * (bo - ao);
    else
        other = bo + (c - bc) / (ac - bc) * (ao - bo);
    return onX ? QPointF(c, other) : QPointF(other, c);
}

// One run of a cut line as it is made: repeated points dropped, points
// along one edge of the window merged (the line there is outside what
// shows), and whether any part of it comes strictly inside.
class RunBuilder {
public:
    explicit RunBuilder(const Edges& e) : m_e(e) {}

    void put(const QPointF& p)
    {
        if (m_points.empty()) {
            m_shows = m_shows || strictlyInside(m_e, p);
            m_points.push_back(p);
            return;
        }
        const QPointF last = m_points.back();
        if (last == p)
            return;
        // Both ends lie within the window's closure, so the segment is
        // strictly inside somewhere exactly when its middle is.
        m_shows = m_shows || strictlyInside(m_e, (last + p) / 2);
        if (m_points.size() >= 2 && alongOneEdge(m_points[m_points.size() - 2], last, p)) {
            m_points.back() = p;
            return;
        }
        m_points.push_back(p);
    }

    // Hands the run over when something of it shows; starts anew.
    void finish(std::vector<std::vector<QPointF>>& out)
    {
        if (m_shows)
            out.push_back(std::move(m_points));
        m_points = std::vector<QPointF>();
        m_shows = false;
    }

private:
    bool onVerticalEdge(double x) const { return x == m_e.left || x == m_e.right; }
    bool onHorizontalEdge(double y) const { return y == m_e.top || y == m_e.bottom; }
    bool alongOneEdge(const QPointF& a, const QPointF& b, const QPointF& c) const
    {
        return (a.x() == b.x() && b.x() == c.x() && onVerticalEdge(b.x())) ||
               (a.y() == b.y() && b.y() == c.y() && onHorizontalEdge(b.y()));
    }

    const Edges& m_e;
    std::vector<QPointF> m_points;
    bool m_shows = false;
};

// The segment a-b (a already put) into the run: cut where it crosses the
// lines of the window's four edges, so that each piece lies in one of the
// nine regions they make, and each cut point and b pulled onto the window.
// A piece inside stays as it is; a piece outside becomes its shadow on the
// window's edge (a corner region's piece, the corner).
void cutSegment(const Edges& e, const QPointF& a, const QPointF& b, RunBuilder& run)
{
    if (within(e, a) && within(e, b)) {
        run.put(b);
        return;
    }
    struct Cut {
        double t;
        QPointF at;
    };
    Cut cuts[4];
    int n = 0;
    auto cross = [&](bool onX, double c) {
        const double ac = onX ? a.x() : a.y(), bc = onX ? b.x() : b.y();
        if ((ac < c && c < bc) || (bc < c && c < ac))
            cuts[n++] = {(c - ac) / (bc - ac), crossingAt(a, b, onX, c)};
    };
    cross(true, e.left);
    cross(true, e.right);
    cross(false, e.top);
    cross(false, e.bottom);
    // At most four: in order along the segment by insertion.
    for (int i = 1; i < n; ++i)
        for (int k = i; k > 0 && cuts[k].t < cuts[k - 1].t; --k)
            std::swap(cuts[k], cuts[k - 1]);
    for (int k = 0; k < n; ++k)
        run.put(clampTo(e, cuts[k].at));
    run.put(clampTo(e, b));
}

}  // namespace

Clip::Clip(const QRectF& shown, double reach)
{
    const double r = std::isfinite(reach) ? std::max(0.0, reach) : 0;
    m_window = shown.normalized().adjusted(-r, -r, r, r);
}

void Clip::polyline(const std::vector<QPointF>& run, std::vector<std::vector<QPointF>>& out) const
{
    const Edges e{m_window.left(), m_window.top(), m_window.right(), m_window.bottom()};
    RunBuilder built(e);
    bool started = false;
    QPointF previous;
    for (const QPointF& raw : run) {
        if (!isFinitePoint(raw)) {
            built.finish(out);
            started = false;
            continue;
        }
        const QPointF p = pullIn(raw);
        if (started)
            cutSegment(e, previous, p, built);
        else
            built.put(clampTo(e, p));
        started = true;
        previous = p;
    }
    built.finish(out);
}

std::vector<std::vector<QPointF>> Clip::polylines(const std::vector<std::vector<QPointF>>& runs) const
{
    std::vector<std::vector<QPointF>> out;
    out.reserve(runs.size());
    for (const auto& run : runs)
        polyline(run, out);
    return out;
}

QPolygonF Clip::polygon(const QPolygonF& poly) const
{
    std::vector<QPointF> in;
    in.reserve(size_t(poly.size()));
    for (const QPointF& p : poly) {
        if (!isFinitePoint(p))
            return {};
        in.push_back(pullIn(p));
    }
    if (in.size() < 3)
        return {};
    const Edges e{m_window.left(), m_window.top(), m_window.right(), m_window.bottom()};
    if (std::all_of(in.begin(), in.end(), [&](const QPointF& p) { return within(e, p); }))
        return QPolygonF(in.begin(), in.end());
    // Sutherland-Hodgman: against each edge's half-plane in turn.
    struct HalfPlane {
        bool onX;
        double c;
        bool keepBelow;  // the kept side has coordinates <= c
    };
    const HalfPlane planes[4] = {
        {true, e.left, false}, {true, e.right, true}, {false, e.top, false}, {false, e.bottom, true}};
    std::vector<QPointF> out;
    for (const HalfPlane& h : planes) {
        auto keeps = [&](const QPointF& p) {
            const double v = h.onX ? p.x() : p.y();
            return h.keepBelow ? v <= h.c : v >= h.c;
        };
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const QPointF& cur = in[i];
            const QPointF& prev = in[i == 0 ? in.size() - 1 : i - 1];
            const bool curIn = keeps(cur), prevIn = keeps(prev);
            if (curIn != prevIn)
                out.push_back(crossingAt(prev, cur, h.onX, h.c));
            if (curIn)
                out.push_back(cur);
        }
        std::swap(in, out);
        if (in.size() < 3)
            return {};
    }
    // Cut points are pulled exactly onto the window (their computed other
    // coordinate may stray by a rounding).
    QPolygonF result;
    result.reserve(qsizetype(in.size()));
    for (const QPointF& p : in)
        result << clampTo(e, p);
    return result;
}

QRectF Clip::rect(const QRectF& r) const
{
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return {};
    const QRectF n = r.normalized();
    const double left = std::max(n.left(), m_window.left()), right = std::min(n.right(), m_window.right());
    const double top = std::max(n.top(), m_window.top()), bottom = std::min(n.bottom(), m_window.bottom());
    if (!(left <= right) || !(top <= bottom))
        return {};
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool Clip::reaches(const QRectF& box) const
{
    if (!std::isfinite(box.x()) || !std::isfinite(box.y()) || !std::isfinite(box.width()) ||
        !std::isfinite(box.height()))
        return false;
    const QRectF n = box.normalized();
    return n.right() >= m_window.left() && n.left() <= m_window.right() && n.bottom() >= m_window.top() &&
           n.top() <= m_window.bottom();
}

}  // namespace chart
