#pragma once

// One record of the riverflow table, per routing position: the flows per
// tracer in mm per step, the flow in m3/s, the velocity, the catchment area
// of the channel, a withdrawal in m3/s and one more value, then the number
// of the routing description and its channel row. No part of a run hands a
// table over.
struct RiverflowRecord {
    double flow_mm[10] = {};  // entries 0..tracer count
    double flowm3s = 0;
    double speed = 0;
    double channelArea = 0;  // km2
    double withdrawal = 0;   // m3/s
    double extra = 0;
    double unused = 0;
    int routingNumber = 0;
    int channelRow = 0;
};
