
[RegionalSuperposition]
0
60

[precipitation_correction]
0
60

[evapotranspiration]
0
60

[snow_model]
0
60

[interception_model]
0
60

[infiltration_model]
0
60

[soil_model]
0
60

[routing_model]
0
60
