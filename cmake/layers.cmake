# The modules in layers, lowest first. A module's dependencies (its qx3_module DEPS and the
# headers its sources include) name only modules of its own layer or a lower one; within a layer
# the dependencies form no circle. scripts/layers.sh reads this table and checks every module's
# declared dependencies and includes against it; docs/architecture.md shows the same table.
# Inside each layer of QX3_ORDERED_LAYERS the modules are listed lowest first too, and a module
# depends only on those listed before it.
set(QX3_LAYERS base platform appcore network graphics world simulation interface shell)
set(QX3_LAYER_base base memmac str)
set(QX3_LAYER_platform platform_sys platform_app platform_display platform_launcher platform_net
  platform_movie platform_cg platform_treekit platform_animkit)
set(QX3_LAYER_appcore appcore parse)
set(QX3_LAYER_network dorv client)
set(QX3_LAYER_graphics ogl)
set(QX3_LAYER_world ob rn trn sky)
set(QX3_LAYER_simulation sim)
set(QX3_LAYER_interface kaui imap map ui pers lua)
set(QX3_LAYER_shell app)
set(QX3_ORDERED_LAYERS world simulation interface)
