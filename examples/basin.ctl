# Example basin for zelbo: five subbasins (one a glacier) on 80 x 60 cells of 100 m,
# 3 years of daily station data (made by gen_basin.py, seed 7).
# Run it with "make run" from the top of the source tree.
$set $data = data/
$set $out = out/

[output_interval]
24          # hours between progress lines
0           # no per-cell messages
1           # routed discharge in m3/s (0: mm per step)
0           # minutes from the stamped hour to the end of the step
WriteAsciiGrids = 1
DefaultOutputDirectory = $out

[output_list]
2
2
4

[coordinates]
47.5        # latitude
11.5        # longitude
15          # reference meridian
0           # data time to local time

[meteo_data_count]
5

[meteo_names]
temperature
precipitation
wind_speed
air_humidity
global_radiation

[model_time]
24
1
1
2003
24
31
12
2005

[zone_grid]
$data//zones.asc

[elevation_model]
$data//elevation.asc

[standard_grids]
8
$data//landuse.asc landuse 1
$data//soil.asc soil_types 1
$data//zones.asc zonegrid_soilmodel 1        # the soil model's subbasins: the zones
$data//topographic_index.asc topographic_faktor 1
$data//flow_times.asc flow_times 1           # seconds to the subbasin outlet
$data//ice_firn.asc ice_firn 0               # glacier: 1 ice, 2 firn, nodata elsewhere (not filled)
$data//lake_codes.asc lake_codes 0           # lake 1, nodata elsewhere (not filled)
$data//max_ponding.asc max_ponding_storage 0 # depth of the lake below its spill level, m

[variable_grids]
3
albedo.asc albedo 0 0.2   # created with 0.2, replaced by the land-use albedo
0
0
soil_storage.asc soil_storage 0 0.6   # root zone filled to 60 % at the start
3                         # written at the last step
0
$data//ponding.asc ponding_storage_top 0 0   # the lake's water on its cells, mm
0                         # not written
1                         # read from the file

[radiation_correction]
1                         # exposition of every cell to the sun
1440
2                         # cast shadow and temperature correction
corr_temperature.asc      # corrected temperature (no sunshine duration: the air temperature)
0                         # not written
1.0                       # spreading factor of the temperature correction
radiation_correction.asc  # exposition factors
63                        # the last step and yearly means
shadow.asc                # cast shadow of the last sub-step
0                         # not written
1                         # computed in every step
24                        # sub-steps of one hour

[region_transition_distance]
500         # blending distance at region boundaries, m

[landuse_table]
4
1 grassland method = VariableDayCount { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;
  JulDays = 1 110 200 300 366; Albedo = 0.25 0.2 0.2 0.2 0.25; rsc = 90 60 60 70 90;
  LAI = 1 3 4 2 1; Z0 = 0.02 0.04 0.06 0.03 0.02; VCF = 0.6 0.9 1 0.8 0.6;
  RootDepth = 0.2 0.4 0.4 0.3 0.2; AltDep = 0 0 0 0 0; }
2 arable method = VariableDayCount { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;
  JulDays = 1 120 210 250 366; Albedo = 0.25 0.2 0.18 0.25 0.25; rsc = 120 60 55 120 120;
  LAI = 0.5 2 5 0.5 0.5; Z0 = 0.02 0.05 0.15 0.02 0.02; VCF = 0.2 0.6 1 0.2 0.2;
  RootDepth = 0.2 0.5 0.8 0.2 0.2; AltDep = 0 0 0 0 0; }
3 forest method = VariableDayCount { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;
  JulDays = 1 180 366; Albedo = 0.1 0.1 0.1; rsc = 65 55 65; LAI = 7 8 7;
  Z0 = 1.5 1.5 1.5; VCF = 0.95 1 0.95; RootDepth = 1.2 1.2 1.2; AltDep = 0 0 0;
  IntercepCap = 0.3; }
4 alpine_meadow method = VariableDayCount { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;
  JulDays = 1 160 220 280 366; Albedo = 0.3 0.22 0.2 0.25 0.3; rsc = 100 70 65 90 100;
  LAI = 0.5 1.5 3 1 0.5; Z0 = 0.01 0.02 0.03 0.02 0.01; VCF = 0.4 0.7 0.9 0.6 0.4;
  RootDepth = 0.1 0.2 0.3 0.2 0.1; AltDep = 0 0 0 0 0; }

[soil_table]
2
1 valley_loam method = MultipleHorizons { layers = 2 2; ksat = 2e-5 5e-6; thickness = 0.1 0.6;
  theta_sat = 0.45 0.40; theta_res = 0.05 0.04; alpha = 1.5 1.2; Par_n = 1.8 1.4;
  FCap = 28; mSB = 40; ksat_pendrast = 5e-6; suction = 400; }
2 stony_slope method = MultipleHorizons { layers = 2 2; ksat = 8e-5 3e-5; thickness = 0.15 0.35;
  theta_sat = 0.40 0.36; theta_res = 0.03 0.03; alpha = 3.0 2.5; Par_n = 2.5 2.0;
  FCap = 18; mSB = 32; ksat_pendrast = 3e-5; suction = 200; }

[substance_transport]
0

[temperature]
10                      # elevation regression fitted per step
$data//temperature.dat
1000 1400 100 0 50      # inversions, tolerance, overlap, cluster range
temperature.asc
63                 # write code of the result grid
1.0                     # scaling
temperature.tab 2001
9999                    # nodata magnitude of the station values
2                       # inverse-distance weight
0                       # share of inverse distance (methods 3 and 11)
25000                   # largest station distance
0                       # anisotropy: slope of the main axis
1                       # anisotropy: ratio
-60
-60
60
60
0                       # no scenario

[precipitation]
1                       # inverse distance weighting
$data//precipitation.dat
none                    # no regression file
precipitation.asc
220                # write code of the result grid
1.0                     # scaling
precipitation.tab 4001
9999                    # nodata magnitude of the station values
2                       # inverse-distance weight
0                       # share of inverse distance (methods 3 and 11)
25000                   # largest station distance
0                       # anisotropy: slope of the main axis
1                       # anisotropy: ratio
0
0
500
500
0                       # no scenario

[wind_speed]
1                       # inverse distance weighting
$data//wind_speed.dat
none                    # no regression file
wind_speed.asc
0                  # write code of the result grid
1.0                     # scaling
wind_speed.tab 2001
9999                    # nodata magnitude of the station values
2                       # inverse-distance weight
0                       # share of inverse distance (methods 3 and 11)
25000                   # largest station distance
0                       # anisotropy: slope of the main axis
1                       # anisotropy: ratio
0
0
60
60
0                       # no scenario

[air_humidity]
1                       # inverse distance weighting
$data//air_humidity.dat
none                    # no regression file
air_humidity.asc
0                  # write code of the result grid
1.0                     # scaling
air_humidity.tab 2001
9999                    # nodata magnitude of the station values
2                       # inverse-distance weight
0                       # share of inverse distance (methods 3 and 11)
25000                   # largest station distance
0                       # anisotropy: slope of the main axis
1                       # anisotropy: ratio
0
0
1
1
0                       # no scenario

[global_radiation]
1                       # inverse distance weighting
$data//global_radiation.dat
none                    # no regression file
global_radiation.asc
0                  # write code of the result grid
1.0                     # scaling
global_radiation.tab 2001
9999                    # nodata magnitude of the station values
2                       # inverse-distance weight
0                       # share of inverse distance (methods 3 and 11)
25000                   # largest station distance
0                       # anisotropy: slope of the main axis
1                       # anisotropy: ratio
0
0
10000
10000
0                       # no scenario

[RegionalSuperposition]
0
1440

[evapotranspiration]
1
1440
1                         # Penman-Monteith
1.1 1.1 1.2 1.2 1.3 1.3 1.3 1.3 1.2 1.2 1.1 1.1
0.22 0.22 0.22 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.22 0.22
1.0                       # coast factor of WENDLING
etp.asc                   # potential transpiration, layer 0 with the soil evaporation
20                        # yearly sums
etp.tab 2001
etr.asc                   # real evapotranspiration, layer 0 the total of the cell
20                        # yearly sums
etr.tab 2001
evaporation.asc           # potential soil evaporation
0
evaporation.tab 0
evaporation_real.asc
0
evaporation_real.tab 2001
snow_evaporation.asc
0
snow_evaporation.tab 2001
eip.asc                   # potential interception evaporation
0
eip.tab 0
rgex.tab 2001             # the exposition-corrected radiation
0.25 0.45 0.2 0.1         # radiation from sunshine: a0 .. a3
0.072 -0.808 1.749 -0.239 # sunshine from radiation: CS[0] .. CS[3]
0.7 0.05                  # clear-sky transmissivity: mean, annual amplitude
5000                      # height scale of the temperature amplitude, m
5 6 7 8 9 10 10 10 9 8 6 5   # monthly day-night temperature amplitudes, K
0.6 0.1                   # share of the amplitude by day, its annual variation

[snow_model]
1                       # snow accumulation and melt
1440
3                       # melt: radiation index when dry, energy balance in rain
1.0                     # transzone: half width of the rain-snow transition, degrees C
0.5                     # T0R: rain-snow threshold, degrees C
0.0                     # T0: melt threshold, degrees C
0.1                     # CWH: liquid water held, share of the solid storage
0.5                     # CRFR: refreezing coefficient
2.5                     # C0: degree-day factor of method 1, mm per degree C and day
0.2                     # C1: wind-independent melt coefficient
0.1                     # C2: wind-dependent melt coefficient
0.1                     # z0 (not used)
1.5                     # RMFMIN: radiation melt factor in midwinter
3.5                     # RMFMAX: radiation melt factor in midsummer
0.45                    # ALBsnow_min: albedo of old snow
0.9                     # ALBsnow_max: albedo of fresh snow
rain_rate.asc           # rain falling on the snow cover or the ground
0                       # not written
p_rain.tab 4001         # daily sums per subbasin
snow_rate.asc           # snowfall
0                       # not written
p_snow.tab 4001         # daily sums per subbasin
days_snow.asc           # snow-cover days
20                      # yearly sums
snow_days.tab 4001      # daily sums per subbasin
snow_age.asc            # days since the last snowfall
0                       # not written
snow_age.tab 2001       # daily means per subbasin
albedo.tab 2001         # daily means per subbasin
snowcover_outflow.asc   # water leaving the snow cover
20                      # yearly sums
snow_outflow.tab 4001   # daily sums per subbasin
melt_from_snowcover.asc # its part in steps with melt
0                       # not written
snow_melt.tab 4001      # daily sums per subbasin
snowstorage_solid.asc   # solid snow water equivalent
73                      # the last step and monthly means
snowstorage_liquid.asc  # liquid water in the snow cover
0                       # not written
snow_storage.tab 2001   # daily means of solid and liquid per subbasin
snow_storage_total.asc  # solid and liquid
0                       # not written
0                       # no stored snow state is read

[ice_firn]
2                       # glacier melt: temperature index corrected by global radiation
7.0                     # DDFice (method 1), mm per degree C and day
5.0                     # DDFfirn (method 1)
4.0                     # DDFsnow (method 1)
1.0                     # MF: melt factor, mm per degree C and day
0.0004                  # Aice_min: ice melt per degree C and Wh/m2 of the day, midwinter
0.0006                  # Aice_max: in midsummer
0.0002                  # Asnow_min: of snow and firn in midwinter
0.0004                  # Asnow_max: in midsummer
2                       # kice_els: storage of ice melt, steps
5                       # kfirn_els: storage of firn melt, steps
10                      # ksnow_els: storage of snow outflow, steps
0                       # initial Qice_els, mm per step
0                       # initial Qfirn_els
0                       # initial Qsnow_els
melt_from_firn.asc      # firn melt
20                      # yearly sums
firn_melt.tab 4001      # daily sums per subbasin over the glacier cells
melt_from_ice.asc       # ice melt
20                      # yearly sums
ice_melt.tab 4001       # daily sums per subbasin over the glacier cells
glacier_runoff.tab 2001 # daily runoff of the glacier subbasin 5, mm

[interception_model]
1                       # interception in the canopy
1440                    # time step, minutes
1                       # canopy evaporation within the potential transpiration
throughfall.asc         # the water reaching the ground
20                      # yearly sums
throughfall.tab 2001
interception_evaporation.asc
20                      # yearly sums
interception_evaporation.tab 2001
interception_storage.asc
3                       # written at the last step
interception_storage.tab 2001
0.2                     # SIdicke: capacity per unit of leaf area index, mm
0                       # the storages start empty

[infiltration_model]
1                       # infiltration of the water input (Green-Ampt with a saturation marker)
1440                    # time step, minutes (that of the soil model)
infiltration_excess.asc
0                       # not written
infiltration_excess.tab 2001
infiltration_saturation.asc
0                       # not written
0.3                     # share of the excess entering the soil through macropores

[soil_model]
1                       # soil water model with the runoff of every subbasin
1440                    # time step, minutes
2                       # with the deep storage and its delayed baseflow
saturation_deficit.asc
3                       # written at the last step
unsaturated_zone.asc
3                      
interflow_storage.asc
3                      
inactive_moisture.asc
3                      
inactive_capacity.asc
3                      
saturated_share.asc
3                      
directflow.asc
13                      # direct runoff: the last day and the sum over the run
interflow.asc
13                     
peakflow.asc
QD.tab 2001
QI.tab 2001
QB.tab 2001
QBB.tab 2001
Qg.tab 2001
SB.tab 2001
SUZ.tab 2001
SIF.tab 2001
SD.tab 2001
1       2       3       4       5       # subbasin codes, one column each (5: the glacier)
0.03    0.03    0.025   0.02    0.03    # m: recession of the saturation deficit, m
1e-8    1e-8    1.2e-8  1.5e-8  1e-8    # Tkorr: transmissivity scaling
1       1       0.8     0.8     1       # Kkorr: percolation scaling
6       6       8       10      6       # k_ELS_QD: storage of direct runoff, h
40      40      50      50      40      # SHmax: interflow storage, mm
48      48      60      72      48      # k_ELS_QI: interflow recession, h
800     800     900     1000    800     # k_ELS_QBB: deep storage, h
0.002   0.002   0.002   0.002   0.002   # alpha: recharge of the deep storage, per h
0.05    0.05    0.08    0.1     0.05    # QBBini: initial delayed baseflow, mm
5       5       5       5       5       # SUZini: initial interflow storage, mm
0.3     0.3     0.25    0.2     0.3     # SDini: initial deficit, share of nFK
8       8       8       8       8       # Pgrenz: macropore threshold, mm/h
0.3     0.3     0.3     0.3     0.3     # Rrueck: reinfiltrating share
0.2     0.2     0.2     0.2     0.2     # QDsnow: direct-runoff share under snow
0                       # no stored state read at the start
soil_state.qmv          # storage content file: the soil part here, the routing part under out/

[lake_model]
1                       # lakes on
2                       # the elevation model holds the lake surface: lowered to the lake bed
0.08                    # Albedo_OpenWater
0.001                   # z0_OpenWater, m
0                       # readgrids: the routing lake spreads its initial volume over its cells

[routing_model]
1                       # routing of the subbasin runoff to the outlet
1440                    # time step, minutes
1 2000 20 4             # 1 to 2000 l/s/km2 in 20 table intervals, 4 sub-steps per step
routed_discharge.tab 2001
$data//observed_discharge.dat
1                       # one column of observed discharges:
4 1                     # the outlet reach 4 in column 1
30                      # steps before the comparison starts (the soil model settles)
TG 3 (area = 30.9400, area factor = 1)   # the middle reach
  SUMTRIB 1 & 2 & 5 (kh = 0.5, kv = 2, Bm = 6, Bv = 60, Tm = 1.2, Mm = 25, Mv = 15, I = 0.05, L = 2400, A = 18.4600)
  AL 1 = intern 0.2 0.3 1.5 m3/s   # the canal: 30 % above 0.2 m3/s, at most 1.5 m3/s
  SP 1 (file = lake_1.tab  V0 = 141000  C0 = 0  dTmin = 3600)   # the lake, 0.1 m below its spill level
TG 4 (area = 41.7400, area factor = 1)   # the outlet reach
  OL 3 (kh = 0.5, kv = 2, Bm = 10, Bv = 100, Tm = 1.5, Mm = 30, Mv = 15, I = 0.02, L = 2000, A = 30.9400)
  ZL 1 = intern (kh = 0.5, kv = 2, Bm = 3, Bv = 10, Tm = 1.5, Mm = 40, Mv = 15, I = 0.01, L = 1500, A = 30.9400)
[end of the routing descriptions]

# Release of the lake (m3 -> m3/s): 0.05 m3/s at a third of its 150000 m3,
# 2 m3/s when full; above, more along the same line, and the whole inflow
# half a metre above the full level.
[abstraction_rule_reservoir_1]
3
0        0
50000    0.05
150000   2


[precipitation_correction]
1                       # corrected at the stations before the interpolation
0.5                     # limit temperature between snow and rain, degrees C
1.05                    # rain factor: constant
0.01                    # rain factor: per m/s of wind speed
1.15                    # snow factor: constant
0.05                    # snow factor: per m/s of wind speed
