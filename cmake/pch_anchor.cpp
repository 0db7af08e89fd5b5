// The one unit of a precompiled-header target; the header itself is the point.
