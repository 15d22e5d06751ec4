#pragma once
// SplineFollower: moves its object along a Catmull-Rom curve through `points` (world space),
// one pass every `duration` seconds of scaled game time, at even speed along the arc length,
// and turns it to face along the path. A closed path goes round and round; an open one goes
// to its last point and back again. The component's enabled flag is the on/off switch: a
// disabled follower leaves its object where it is.
//
// The place along the path is `progress`, the fraction of one pass done (0 at the first
// point), and `backwards` on the way back of an open path; both are in the dump and may be
// set in the scene to start a unit part-way. Changing `duration` keeps the place and changes
// the speed. Fewer than 2 points or a duration of 0 or less is an error naming the object and
// the field; the follower then does not move its object.
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"

namespace engine {

class SplineFollower : public Component {
public:
    void Fields(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    const std::vector<Vec3>& Points() const { return m_points; }
    /// Replaces the path; the place along it (progress) stays.
    void SetPoints(std::vector<Vec3> points);
    bool Closed() const { return m_closed; }
    void SetClosed(bool closed);
    float Duration() const { return m_duration; }  ///< seconds for one pass
    /// A duration of 0 or less (or not a number) is logged and leaves the duration as it was.
    void SetDuration(float seconds);
    float Progress() const { return m_progress; }  ///< fraction of a pass, 0..1
    void SetProgress(float progress);
    bool Backwards() const { return m_backwards; }

    /// Length of the curve (world units); 0 for a path that cannot be followed.
    float Length();
    /// The point at distance s along the curve from the first point (clamped to the curve).
    Vec3 PointAtDistance(float s);
    /// Moves time seconds along the path and places the object (what Update does each frame).
    void Advance(float seconds);

private:
    bool Valid();
    void Build();
    Vec3 Evaluate(size_t segment, float t) const;
    void Place();

    std::vector<Vec3> m_points;
    bool m_closed = false;
    float m_duration = 10;   ///< seconds for one pass
    float m_progress = 0;    ///< fraction of a pass done
    bool m_backwards = false;  ///< on the way back along an open path

    // Arc-length table: cumulative length at each of kSamples steps of each segment.
    bool m_built = false;
    bool m_reported = false;  ///< the path's fault was logged
    std::vector<float> m_lengths;
};

}  // namespace engine
