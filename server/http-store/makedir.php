<?php
// Makes a sub-folder of the current folder; one already there is fine.
require __DIR__ . '/common.php';
$path = entry_arg(current_folder(), 'newdir');
if (!is_dir($path) && !@mkdir($path, 0775) && !is_dir($path)) {
    fail('Cannot make the folder');
}
reply(['1']);
