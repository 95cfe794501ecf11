#pragma once
// The cells the soil model computes without soil water of their own: a
// glacier cell ("ice_firn" holds a value) or a lake cell ("lake_codes" holds
// a value, the lake extension on). Their stores are held full in every
// step, so no other model may draw water from them.

struct CoveredCellGrids {
    float** iceFirn = nullptr;    // null without the glacier extension
    float** lakeCodes = nullptr;  // null without the lake extension

    bool Glacier(int r, int c, float nodata) const noexcept {
        return iceFirn != nullptr && iceFirn[r][c] != nodata;
    }
    bool Lake(int r, int c, float nodata) const noexcept {
        return lakeCodes != nullptr && lakeCodes[r][c] != nodata;
    }
    bool Covers(int r, int c, float nodata) const noexcept {
        return Glacier(r, c, nodata) || Lake(r, c, nodata);
    }
};
