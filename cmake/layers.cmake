# The modules in layers, lowest first. A module's dependencies (its qx3_module DEPS and the
# headers its sources include) name only modules of its own layer or a lower one; within a layer
# the dependencies form no circle. The build reads this table (no upward DEPS is accepted) and so
# does scripts/layers.sh, which checks the includes. docs/architecture.md shows the same table.
set(QX3_LAYERS base platform appcore network graphics world simulation interface shell)
set(QX3_LAYER_base base memmac str)
set(QX3_LAYER_platform platform_sys platform_app platform_display platform_launcher platform_net
  platform_movie platform_cg platform_treekit)
set(QX3_LAYER_appcore appcore parse)
set(QX3_LAYER_network dorv client)
set(QX3_LAYER_graphics ogl)
set(QX3_LAYER_world ob rn trn sky)
set(QX3_LAYER_simulation ml veh fp weap gr2 gr2layer fx)
set(QX3_LAYER_interface kaui ui imap map lua pers)
set(QX3_LAYER_shell app)
